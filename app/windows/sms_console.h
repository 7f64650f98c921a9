// The virtual SMS console: composes SMS commands with the user's password and sends them
// to the module over its link as VirtualSms requests; shows the module's answers.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include <functional>

namespace nerim::app {

class SmsConsole : public QDialog {
    Q_OBJECT
public:
    explicit SmsConsole(QWidget* parent = nullptr);

    // Where the user password (COMM) and the balance code (OPT) come from.
    std::function<QString()> userPassword = [] { return QString(); };
    std::function<QString()> ussdCode = [] { return QString(); };
    // Empties the module request queue and queues one VirtualSms request.
    std::function<void()> queueRequest = [] {};

    // The text the request carries, taken when the task builds it.
    QString messageText() const { return input_->text(); }
    // One answer line of the module.
    void addAnswer(const QString& text);
    // Shows the window centred on its parent, on top.
    void showConsole();
    void retranslate();

    // Composing, as the buttons and the list do it.
    void chooseCommand(const QString& word);
    void send();
    void arm();
    void disarm();
    void checkPrepaid();

    static const QStringList& commandWords();

private:
    void updateCounter();

    QLineEdit* input_;
    QComboBox* commands_;
    QTextEdit* answers_;
    QLabel* counter_;
};

}  // namespace nerim::app
