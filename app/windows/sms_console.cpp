/*
 * Composes an SMS command in one input field and shows the answer lines. The command list only
 * prepares the text for the user to finish, while the arm, disarm and balance buttons fill the
 * field and go straight on to send(). The password, the balance code and the queueing come from
 * callbacks set by the owner; with the defaults the texts are empty and nothing is queued. The
 * request does not get the text from send(): it is read from the field through messageText().
 */
#include "sms_console.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "control_texts.h"
#include "link/commands.h"

namespace nerim::app {

// The list is built on the first call and lives until the program ends, so the reference can be
// kept. The words go into the message as they stand and are not translated.
const QStringList& SmsConsole::commandWords() {
    static const QStringList words = {
        "zal",      "wyl",     "blokuj",  "odblokuj",    "stan",      "wejscia",    "resettest",
        "dodajtel", "usuntel", "restart", "czas",        "kod",       "doladuj",    "tempmonit",
        "centrum",  "echo",    "ussd",    "downloading", "email",     "odeslijsms", "outs",
        "tempa",    "tempb",   "ailo",    "aihi",        "blokujbin", "historia",   "wyslij"};
    return words;
}

SmsConsole::SmsConsole(QWidget* parent) : QDialog(parent) {
    setObjectName("Tvirtualsms");
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setModal(false);

    input_ = new QLineEdit;
    input_->setObjectName("sms_input");
    commands_ = new QComboBox;
    commands_->setObjectName("sms_commands_combo");
    commands_->addItems(commandWords());
    // A filled box would otherwise start on its first word, as if that had been chosen.
    commands_->setCurrentIndex(-1);
    answers_ = new QTextEdit;
    answers_->setObjectName("sms_box");
    answers_->setReadOnly(true);
    counter_ = new QLabel;
    counter_->setObjectName("charsleft");

    auto* inputLabel = new QLabel;
    inputLabel->setObjectName("sms_input_label");
    inputLabel->setBuddy(input_);
    auto* commandsLabel = new QLabel;
    commandsLabel->setObjectName("sms_commands_label");
    commandsLabel->setBuddy(commands_);
    auto* answersLabel = new QLabel;
    answersLabel->setObjectName("sms_box_label");

    auto button = [](const char* name) {
        auto* b = new QPushButton;
        b->setObjectName(name);
        // In a dialog, Enter in the field would also click an auto-default button, on top of the
        // returnPressed signal that already sends.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* sendButton = button("sendquery");
    QPushButton* armButton = button("arm_all_button");
    QPushButton* disarmButton = button("disarm_all_button");
    QPushButton* prepaidButton = button("checkprepaidbutton");

    auto* inputRow = new QHBoxLayout;
    inputRow->addWidget(input_, 1);
    inputRow->addWidget(sendButton);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(armButton);
    buttons->addWidget(disarmButton);
    buttons->addWidget(prepaidButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(commandsLabel);
    layout->addWidget(commands_);
    layout->addWidget(inputLabel);
    layout->addLayout(inputRow);
    layout->addWidget(counter_, 0, Qt::AlignRight);
    layout->addLayout(buttons);
    layout->addWidget(answersLabel);
    layout->addWidget(answers_, 1);

    // Raised by the user's choice only, and also when the same word is picked again.
    connect(commands_, &QComboBox::textActivated, this, &SmsConsole::chooseCommand);
    connect(input_, &QLineEdit::returnPressed, this, &SmsConsole::send);
    connect(input_, &QLineEdit::textChanged, this, &SmsConsole::updateCounter);
    connect(sendButton, &QPushButton::clicked, this, &SmsConsole::send);
    connect(armButton, &QPushButton::clicked, this, &SmsConsole::arm);
    connect(disarmButton, &QPushButton::clicked, this, &SmsConsole::disarm);
    connect(prepaidButton, &QPushButton::clicked, this, &SmsConsole::checkPrepaid);
    retranslate();
    resize(460, 420);
}

void SmsConsole::retranslate() {
    applyControlTexts(this, "Tvirtualsms");
    updateCounter();
}

// Shows how many characters are left, negative and in red once the text is too long: 165
// characters against 160 give -5. Typing is not blocked.
void SmsConsole::updateCounter() {
    // The module takes 160 characters; what is beyond them is cut when sent.
    const int left =
        static_cast<int>(kVirtualSmsField) - static_cast<int>(input_->text().toUcs4().size());
    counter_->setText(controlText("Tvirtualsms", "charsleft", "text").arg(left));
    counter_->setStyleSheet(left < 0 ? "color: #b00020;" : QString());
}

void SmsConsole::showConsole() {
    // Without a parent there is nothing to centre on, and the window's place is left as it is.
    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->window()->frameGeometry();
        move(frame.center() - rect().center());
    }
    show();
    raise();
    activateWindow();
}

void SmsConsole::addAnswer(const QString& text) {
    answers_->append(text);
}

// Replaces the field with the password and the word. The space at the end lets the user type the
// arguments right away; nothing is sent yet.
void SmsConsole::chooseCommand(const QString& word) {
    input_->setText(userPassword() + " " + word + " ");
    input_->setFocus();
}

void SmsConsole::send() {
    // Answers carry no mark of their request, so the old ones are removed before the new one is
    // queued.
    answers_->clear();
    queueRequest();
}

void SmsConsole::arm() {
    input_->setText(userPassword() + " " + ids("IDS_1001"));
    send();
}

void SmsConsole::disarm() {
    input_->setText(userPassword() + " " + ids("IDS_1002"));
    send();
}

void SmsConsole::checkPrepaid() {
    const QString code = ussdCode();
    // Without a code the field is left as it was and nothing is queued; the user gets a message
    // and a beep.
    if (code.isEmpty()) {
        answers_->clear();
        answers_->append(ids("IDS_1000"));
        QApplication::beep();
        return;
    }
    // No space is added before the code, so the text in front of it must bring its own separator.
    input_->setText(userPassword() + " " + ids("IDS_1003") + code);
    send();
}

}  // namespace nerim::app
