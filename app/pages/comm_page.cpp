/*
 * Builds six tabs of communication settings and carries their values between the widgets and the
 * configuration's editors and records. The show methods fill the widgets; gprs(), smtp() and
 * comm() return new editors, while the collect methods write into an existing record whose other
 * values stay. Grid rows, tabs, list items and radio ids are addressed by position, so the build
 * methods, the show and read pairs and the translated lists have to keep one order. Check boxes
 * that depend on each other go through CommPageState: read the state, let it apply its rule, write
 * it back with signals blocked. setDeviceModel() has to come before showSmtpSection(), which asks
 * what the model offers.
 */
#include "comm_page.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "control_texts.h"
#include "field_editors.h"
#include "settings/device_model.h"
#include "settings/editor_rules.h"

namespace nerim::app {
namespace {

const QString kAlnum = "[0-9A-Za-z]";
// Matches an empty text and a half-typed address such as "10.0." as well as four full groups, so
// an address can be typed from left to right.
const QString kIpPattern = "[0-9]{0,3}(\\.[0-9]{0,3}){0,3}";
const QString kPortPattern = "[0-9]{0,5}";

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

// A text cell of the field's length that takes only what the pattern matches.
RowEditor matchingField(const QString& pattern, SectionId section, std::string_view name,
                        bool secret = false) {
    RowEditor r = fieldEditor(section, name);
    r.pattern = pattern;
    r.secret = secret;
    return r;
}

QButtonGroup* radios(QObject* owner, const QString& name, int count, QBoxLayout* into) {
    QButtonGroup* group = radioGroup(owner, name, count, into);
    // One button is on from the start, as checkedId() of a group without one is -1. Handlers are
    // connected after this, so they hear nothing of the first choice.
    group->button(0)->setChecked(true);
    return group;
}

QListWidget* checkList(const char* name, int count) {
    auto* list = named(new QListWidget, name);
    for (int i = 0; i < count; ++i) {
        auto* item = new QListWidgetItem(list);
        // Without ItemIsSelectable a row can be ticked but not highlighted. The first
        // setCheckState() is what makes the box appear, since an item with no check state is drawn
        // without one.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

void setListTexts(QListWidget* list, const QStringList& texts) {
    // Stops at the shorter of the two: surplus texts are ignored, and rows without a new text keep
    // the one they have.
    for (int i = 0; i < list->count() && i < texts.size(); ++i) {
        list->item(i)->setText(texts[i]);
    }
}

}  // namespace

CommPage::CommPage(QWidget* parent) : SettingsPage(parent) {
    setObjectName("comm_page");
    tabs_ = named(new QTabWidget, "comm_tabs");
    // The titles stay empty until retranslate() sets them by index, so a new tab has to stand at
    // the same place in the "comm_tabs" texts.
    tabs_->addTab(scrolled(buildGprsTab()), QString());
    tabs_->addTab(scrolled(buildEmailTab()), QString());
    tabs_->addTab(scrolled(buildAccessTab()), QString());
    tabs_->addTab(scrolled(buildTestTab()), QString());
    tabs_->addTab(scrolled(buildCountersTab()), QString());
    tabs_->addTab(scrolled(buildEventsTab()), QString());
    (new QVBoxLayout(this))->addWidget(tabs_);
}

QWidget* CommPage::buildGprsTab() {
    auto* tab = new QWidget;
    gprsEnabled_ = named(new QGroupBox, "gprsenabled");
    gprsEnabled_->setCheckable(true);
    gprsEnabled_->setChecked(false);
    apn_ = new ParameterGrid("apngrid");
    // showGprs() and gprs() address these rows by number: 0 is the name, 1 the user, 2 the
    // password.
    apn_->setRows({fieldEditor(SectionId::GprsCfg, "apnName"),
                   fieldEditor(SectionId::GprsCfg, "apnUser"),
                   fieldEditor(SectionId::GprsCfg, "apnPassword")});
    gprsGrid_ = new ParameterGrid("gprssettings");
    // The order must follow ObjectCode, StationKey and the further row constants that showGprs()
    // and gprs() use. The editor of the first row is just a start; protocolChanged() replaces it
    // to suit the protocol.
    gprsGrid_->setRows({
        RowEditor::matching(kAlnum + "{0,4}", 4),
        matchingField(kAlnum + "{0,16}", SectionId::GprsCfg, "stationKey", true),
        matchingField(kIpPattern, SectionId::GprsCfg, "stationIp"),
        matchingField(kPortPattern, SectionId::GprsCfg, "stationPort"),
        matchingField(kIpPattern, SectionId::GprsCfg, "backupIp"),
        matchingField(kPortPattern, SectionId::GprsCfg, "backupPort"),
        fieldEditor(SectionId::GprsCfg, "testPeriod"),
        fieldEditor(SectionId::GprsCfg, "testCode"),
        RowEditor::check(),
    });
    protocol_ = named(new QComboBox, "protocol");
    protocol_->addItems(listTexts("Tokno", "protocol", SectionId::GprsCfg, "protocol"));
    // Connected after the items are added, because the first item added becomes current and would
    // send the signal while the tab is still being built. The call at the end of this method
    // stands in for it.
    connect(protocol_, &QComboBox::currentIndexChanged, this, &CommPage::protocolChanged);
    auto* modeBox = named(new QGroupBox, "gprsmode_box");
    gprsMode_ = radios(this, "gprsmode", 3, new QVBoxLayout(modeBox));

    auto* form = new QFormLayout;
    form->addRow(namedLabel("protocol_label"), protocol_);
    auto* grids = new QHBoxLayout;
    grids->addWidget(apn_, 1, Qt::AlignTop);
    grids->addWidget(gprsGrid_, 1, Qt::AlignTop);
    auto* inner = new QVBoxLayout(gprsEnabled_);
    inner->addLayout(form);
    inner->addLayout(grids);
    inner->addWidget(modeBox);
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(gprsEnabled_);
    layout->addStretch(1);
    protocolChanged(0);
    return tab;
}

QWidget* CommPage::buildEmailTab() {
    auto* tab = new QWidget;
    emailActive_ = named(new QGroupBox, "email_active");
    emailActive_->setCheckable(true);
    emailActive_->setChecked(false);
    smtpGrid_ = new ParameterGrid("smtpgrid");
    // The rows stand in the order of the constants SmtpServer to SmsOnFailure, by which smtp() and
    // showSmtpSection() reach them.
    smtpGrid_->setRows({fieldEditor(SectionId::Smtp, "server"),
                        fieldEditor(SectionId::Smtp, "port"), fieldEditor(SectionId::Smtp, "user"),
                        fieldEditor(SectionId::Smtp, "password"),
                        fieldEditor(SectionId::Smtp, "sender"), RowEditor::check()});
    // This is a copy of the row's editor; the secret mark takes effect when it is set back on the
    // row.
    RowEditor password = smtpGrid_->rowEditor(SmtpPassword);
    password.secret = true;
    smtpGrid_->setRowEditor(SmtpPassword, password);
    siteName_ = named(new QLineEdit, "site_name");
    bindEditor(siteName_, SectionId::Smtp, "objectName");
    cryptoBox_ = named(new QGroupBox, "email_crypto_box");
    crypto_ = radios(this, "email_crypto", 3, new QHBoxLayout(cryptoBox_));
    viaBridge_ = named(new QCheckBox, "sendemailviabridge");

    auto* form = new QFormLayout;
    form->addRow(namedLabel("site_name_label"), siteName_);
    auto* inner = new QVBoxLayout(emailActive_);
    inner->addWidget(smtpGrid_);
    inner->addWidget(cryptoBox_);
    inner->addWidget(viaBridge_);
    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(form);
    layout->addWidget(emailActive_);
    layout->addStretch(1);
    // With the bridge on, the SMTP rows and the encryption choice are greyed but keep their
    // values, and smtp() still reads them.
    connect(viaBridge_, &QCheckBox::toggled, this, [this](bool on) {
        smtpGrid_->setEnabled(!on);
        cryptoBox_->setEnabled(!on);
    });
    // toggled also comes when code changes the box, so showSmtpSection() and applyState() block
    // it. Otherwise loading settings would apply the rule meant for a user's change, and
    // applyState() would lead back into this handler.
    connect(emailActive_, &QGroupBox::toggled, this, [this](bool on) {
        CommPageState s = readState();
        s.emailActiveToggled(on);
        applyState(s);
    });
    return tab;
}

QLineEdit* CommPage::secretField(const char* name, int chars, QHBoxLayout* row) {
    auto* edit = named(new QLineEdit, name);
    edit->setMaxLength(chars);
    edit->setEchoMode(QLineEdit::Password);
    // For six characters the pattern becomes "[0-9A-Za-z]{0,6}". The validator checks what is
    // typed; a value put in with setText() is shown even if it holds other characters.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QString("%1{0,%2}").arg(kAlnum).arg(chars)), edit));
    auto* eye = new QToolButton;
    eye->setObjectName(QString("%1_eye").arg(name));
    eye->setCheckable(true);
    eye->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // The field itself is the context object, so the connection ends together with the field the
    // lambda points to.
    connect(eye, &QToolButton::toggled, edit, [edit](bool plain) {
        edit->setEchoMode(plain ? QLineEdit::Normal : QLineEdit::Password);
    });
    row->addWidget(edit, 1);
    row->addWidget(eye);
    return edit;
}

QWidget* CommPage::buildAccessTab() {
    auto* tab = new QWidget;
    commOptions_ = checkList("commoptions", 2);
    // Leaves room for three rows with two in the list. The items have to be there already, because
    // sizeHintForRow() measures the first of them.
    commOptions_->setMaximumHeight(commOptions_->sizeHintForRow(0) * 3);
    auto* form = new QFormLayout;
    auto* commRow = new QHBoxLayout;
    auto chars = [](std::string_view field) {
        return editorLimits(describedField(SectionId::Comm, field)).chars;
    };
    commPassword_ = secretField("commpassword", chars("commPassword"), commRow);
    bindEditor(commPassword_, SectionId::Comm, "commPassword");
    auto* keyRow = new QHBoxLayout;
    tcpipPassword_ = secretField("tcpippassword", chars("transmissionKey"), keyRow);
    bindEditor(tcpipPassword_, SectionId::Comm, "transmissionKey");
    auto* generate = named(new QPushButton, "generate");
    keyRow->addWidget(generate);
    // Fills the field alone; the new key reaches the configuration when comm() is read.
    connect(generate, &QPushButton::clicked, this,
            [this] { tcpipPassword_->setText(qs(generateTransmissionKey())); });
    auto* userRow = new QHBoxLayout;
    userPassword_ = secretField("userpassword", chars("userPassword"), userRow);
    bindEditor(userPassword_, SectionId::Comm, "userPassword");
    form->addRow(namedLabel("commpassword_label"), commRow);
    form->addRow(namedLabel("tcpippassword_label"), keyRow);
    form->addRow(namedLabel("userpassword_label"), userRow);
    auto* passwords = named(new QGroupBox, "passwords_box");
    passwords->setLayout(form);
    ntp_ = named(new QCheckBox, "ntpsync");
    summerTime_ = named(new QCheckBox, "summertime");
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(commOptions_);
    layout->addWidget(passwords);
    layout->addWidget(ntp_);
    layout->addWidget(summerTime_);
    layout->addStretch(1);
    return tab;
}

QWidget* CommPage::buildTestTab() {
    auto* tab = new QWidget;
    testType_ = named(new QComboBox, "testtype");
    testType_->addItems(listTexts("Tokno", "testtype", SectionId::Test, "testType"));
    auto* scheduleBox = named(new QGroupBox, "testschedule_box");
    auto* scheduleLayout = new QVBoxLayout(scheduleBox);
    testSchedule_ = radios(this, "testschedule", 3, scheduleLayout);
    // Hour and minute have two sets of widgets, the spin boxes for schedule 0 and the clock edit
    // for 1. scheduleChanged() shows the set in use, and collectTest() reads the clock edit for 1
    // and the spin boxes otherwise.
    testHours_ = named(new QSpinBox, "testhours");
    bindEditor(testHours_, SectionId::Test, "testHour");
    testMinutes_ = named(new QSpinBox, "testminutes");
    bindEditor(testMinutes_, SectionId::Test, "testMinute");
    testTime_ = named(new QTimeEdit, "testtime");
    testTime_->setDisplayFormat("HH:mm");
    auto* when = new QHBoxLayout;
    hoursLabel_ = namedLabel("testhours_label");
    minutesLabel_ = namedLabel("testminutes_label");
    when->addWidget(testHours_);
    when->addWidget(hoursLabel_);
    when->addWidget(testMinutes_);
    when->addWidget(minutesLabel_);
    when->addWidget(testTime_);
    when->addStretch(1);
    scheduleLayout->addLayout(when);
    // A change of schedule sends idToggled twice, for the button going off and for the one going
    // on; the second carries the new schedule.
    connect(testSchedule_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) {
            scheduleChanged(id);
        }
    });
    testTo_ = new CheckGrid("testto", 1, 8);
    testText_ = named(new QLineEdit, "testtext");
    bindEditor(testText_, SectionId::Test, "testText");
    // Read after bindEditor() and copied into the lambda, so a later change of the maximum length
    // would not reach the counter. With 60 allowed and 12 typed, 48 stands after the label.
    const int textChars = testText_->maxLength();
    testCharsLeft_ = namedLabel("sms_chars_left");
    auto updateLeft = [this, textChars] {
        testCharsLeft_->setText(QString("%1 %2")
                                    .arg(mainWindowText("sms_chars_left"))
                                    .arg(textChars - testText_->text().size()));
    };
    connect(testText_, &QLineEdit::textChanged, this, updateLeft);
    const Field* items = sectionField(SectionId::Test, "statusItems");
    // One row for each item the field description names. Without that description the list is
    // empty, and collectTest() leaves the stored bits alone.
    statusItems_ = checkList("statusitems", items ? static_cast<int>(items->items.size()) : 0);

    auto* form = new QFormLayout;
    form->addRow(namedLabel("testtype_label"), testType_);
    form->addRow(namedLabel("testtext_label"), testText_);
    form->addRow(QString(), testCharsLeft_);
    form->addRow(namedLabel("testto_label"), testTo_);
    auto* statusBox = named(new QGroupBox, "statusitems_box");
    (new QVBoxLayout(statusBox))->addWidget(statusItems_);
    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(scheduleBox);
    left->addStretch(1);
    auto* layout = new QHBoxLayout(tab);
    layout->addLayout(left, 3);
    layout->addWidget(statusBox, 2);
    // No signal has reached the handlers yet: button 0 was on before its handler was connected,
    // and the text has not changed. Both are therefore run once by hand.
    scheduleChanged(0);
    updateLeft();
    return tab;
}

QWidget* CommPage::buildCountersTab() {
    auto* tab = new QWidget;
    times_ = new ParameterGrid("timesgrid");
    // showTimesCount() and collectTimesCount() use the row numbers of this grid and the next, so a
    // row put in between shifts the numbers there too.
    times_->setRows({fieldEditor(SectionId::Times, "ringTime"),
                     fieldEditor(SectionId::Times, "clipTime"),
                     fieldEditor(SectionId::Times, "smsWaitTime")});
    count_ = new ParameterGrid("countgrid");
    count_->setRows(
        {fieldEditor(SectionId::Count, "dailySms"), fieldEditor(SectionId::Count, "dailyCalls"),
         fieldEditor(SectionId::Count, "dailyEmails"), fieldEditor(SectionId::Count, "callQueue")});
    auto* timesBox = named(new QGroupBox, "times_box");
    (new QVBoxLayout(timesBox))->addWidget(times_);
    auto* countBox = named(new QGroupBox, "count_box");
    (new QVBoxLayout(countBox))->addWidget(count_);

    prepaid_ = named(new QGroupBox, "prepaidgroup");
    prepaid_->setCheckable(true);
    prepaid_->setChecked(false);
    ussdCode_ = named(new QLineEdit, "ussdcode");
    bindEditor(ussdCode_, SectionId::Opt, "ussdCode");
    ussdExamples_ = named(new QComboBox, "ussdexamples");
    for (std::string_view example : kUssdExamples) {
        ussdExamples_->addItem(QString::fromUtf8(example.data(), static_cast<int>(example.size())));
    }
    ussdExamples_->setCurrentIndex(-1);
    // activated comes from a choice by the user and not from setCurrentIndex(), so the code is not
    // overwritten without one. The index fits kUssdExamples because the items were added in that
    // order.
    connect(ussdExamples_, &QComboBox::activated, this, [this](int i) {
        ussdCode_->setText(qs(ussdFromExample(kUssdExamples[static_cast<std::size_t>(i)])));
    });
    minCredit_ = named(new QSpinBox, "mincredit");
    bindEditor(minCredit_, SectionId::Opt, "minCredit");
    ussdReport_ = named(new QCheckBox, "ussdreport");
    auto* prepaidForm = new QFormLayout(prepaid_);
    auto* ussdRow = new QHBoxLayout;
    ussdRow->addWidget(ussdCode_);
    ussdRow->addWidget(ussdExamples_);
    prepaidForm->addRow(namedLabel("ussdcode_label"), ussdRow);
    prepaidForm->addRow(namedLabel("mincredit_label"), minCredit_);
    prepaidForm->addRow(ussdReport_);

    sendLog_ = named(new QGroupBox, "sendlogenabled");
    sendLog_->setCheckable(true);
    sendLog_->setChecked(false);
    logTemperature_ = named(new QCheckBox, "templogsend");
    logAi1_ = named(new QCheckBox, "ai1send");
    logAi2_ = named(new QCheckBox, "ai2send");
    logMax_ = named(new QSpinBox, "logmax");
    bindEditor(logMax_, SectionId::Comm, "logEntries");
    logInterval_ = named(new QSpinBox, "loginterwal");
    bindEditor(logInterval_, SectionId::Comm, "logInterval");
    sendLogTime_ = named(new QTimeEdit, "sendlogtime");
    sendLogTime_->setDisplayFormat("HH:mm");
    auto* logForm = new QFormLayout(sendLog_);
    logForm->addRow(logTemperature_);
    logForm->addRow(logAi1_);
    logForm->addRow(logAi2_);
    logForm->addRow(namedLabel("logmax_label"), logMax_);
    logForm->addRow(namedLabel("loginterwal_label"), logInterval_);
    logForm->addRow(namedLabel("sendlogtime_label"), sendLogTime_);

    auto* layout = new QGridLayout(tab);
    layout->addWidget(timesBox, 0, 0);
    layout->addWidget(countBox, 0, 1);
    layout->addWidget(prepaid_, 1, 0);
    layout->addWidget(sendLog_, 1, 1);
    layout->setRowStretch(2, 1);
    return tab;
}

QWidget* CommPage::buildEventsTab() {
    auto* tab = new QWidget;
    // retranslate() looks the box up by this name and sets the panel titles by position, in the
    // order of the addItem() calls below.
    auto* box = named(new QToolBox, "lowaku");
    auto eventButton = [this](const char* name, SystemEvent event) {
        auto* b = named(new QPushButton, name);
        // The caption is read at the click, so the receiver gets it in the language shown at that
        // moment.
        connect(b, &QPushButton::clicked, this,
                [this, b, event] { emit systemEventRequested(event, b->text()); });
        return b;
    };
    auto panel = [&](std::initializer_list<QWidget*> widgets) {
        auto* w = new QWidget;
        auto* l = new QVBoxLayout(w);
        for (QWidget* x : widgets) {
            l->addWidget(x);
        }
        l->addStretch(1);
        return w;
    };
    batteryTest_ = named(new QCheckBox, "batterytest");
    acLossDelay_ = named(new QSpinBox, "aclossdelay");
    bindEditor(acLossDelay_, SectionId::Opt, "acLossDelay");
    facInactive_ = named(new QCheckBox, "facinactive");
    alarmAddLine_ = named(new QCheckBox, "env_alarm_add_line");
    // Wrapped in a widget of its own because panel() takes widgets and not layouts; the zero
    // margins keep it in line with the rows around it.
    auto* delayRow = new QWidget;
    auto* delayLayout = new QHBoxLayout(delayRow);
    delayLayout->setContentsMargins(0, 0, 0, 0);
    delayLayout->addWidget(namedLabel("aclossdelay_label"));
    delayLayout->addWidget(acLossDelay_);
    delayLayout->addStretch(1);
    box->addItem(
        panel({eventButton("env_akufailstart_button", SystemEvent::BatteryFailStart),
               eventButton("env_akufailend_button", SystemEvent::BatteryFailEnd), batteryTest_}),
        QString());
    box->addItem(panel({eventButton("evt_dclost_button", SystemEvent::AcLost),
                        eventButton("env_dcrestore_button", SystemEvent::AcRestored), delayRow,
                        facInactive_}),
                 QString());
    box->addItem(panel({eventButton("alarmstart", SystemEvent::AlarmStart),
                        eventButton("alarmend", SystemEvent::AlarmEnd), alarmAddLine_}),
                 QString());
    box->addItem(panel({eventButton("evt_lowdcstart_button", SystemEvent::LowDcStart),
                        eventButton("evt_lowdcend_button", SystemEvent::LowDcEnd)}),
                 QString());
    (new QVBoxLayout(tab))->addWidget(box);
    return tab;
}

// For KronosNet the object code is up to five digits, for the other protocols up to four letters
// or digits. kPortPattern serves here merely as "up to five digits".
void CommPage::protocolChanged(int protocol) {
    // The cell keeps its text; only the editor follows the protocol.
    gprsGrid_->setRowEditor(ObjectCode, protocol == static_cast<int>(StationProtocol::KronosNet)
                                            ? RowEditor::matching(kPortPattern, 5)
                                            : RowEditor::matching(kAlnum + "{0,4}", 4));
}

// Schedule 0 shows the hour and minute spin boxes, 1 the clock edit. With another number, such as
// 2, both are hidden.
void CommPage::scheduleChanged(int schedule) {
    testHours_->setVisible(schedule == 0);
    testMinutes_->setVisible(schedule == 0);
    hoursLabel_->setVisible(schedule == 0);
    minutesLabel_->setVisible(schedule == 0);
    testTime_->setVisible(schedule == 1);
}

void CommPage::closeEditors() {
    // Has to name each ParameterGrid of the page; one left out would keep its cell editor open.
    for (ParameterGrid* g : {apn_, gprsGrid_, smtpGrid_, times_, count_}) {
        g->closeEditor();
    }
}

void CommPage::showGprs(const GprsEditor& e) {
    // Needs no signal blocker, because the rule in attachMobileAccess() hangs on clicked, which
    // setChecked() does not send.
    gprsEnabled_->setChecked(e.monitoring);
    apn_->setStoredText(0, qs(e.apnName));
    apn_->setStoredText(1, qs(e.apnUser));
    apn_->setStoredText(2, qs(e.apnPassword));
    {
        // Blocked here and followed by a direct call, so protocolChanged() runs once in either
        // case, also when the index is the same as before and the box would send nothing.
        const QSignalBlocker block(protocol_);
        protocol_->setCurrentIndex(e.protocol);
    }
    protocolChanged(e.protocol);
    gprsGrid_->setStoredText(ObjectCode, qs(e.objectCode));
    gprsGrid_->setStoredText(StationKey, qs(e.stationKey));
    gprsGrid_->setStoredText(StationIp, qs(e.stationIp));
    gprsGrid_->setStoredText(StationPort, qs(e.stationPort));
    gprsGrid_->setStoredText(BackupIp, qs(e.backupIp));
    gprsGrid_->setStoredText(BackupPort, qs(e.backupPort));
    gprsGrid_->setStoredNumber(TestPeriod, e.testPeriod);
    gprsGrid_->setStoredText(TestCode, qs(e.testCode));
    gprsGrid_->setChecked(PacketEncryption, e.packetEncryption);
    checkRadio(gprsMode_, e.workingMode);
}

GprsEditor CommPage::gprs() {
    GprsEditor e;
    e.monitoring = gprsEnabled_->isChecked();
    e.apnName = ss(apn_->text(0));
    e.apnUser = ss(apn_->text(1));
    e.apnPassword = ss(apn_->text(2));
    e.protocol = protocol_->currentIndex();
    e.objectCode = ss(gprsGrid_->text(ObjectCode));
    e.stationKey = ss(gprsGrid_->text(StationKey));
    e.stationIp = ss(gprsGrid_->text(StationIp));
    e.stationPort = ss(gprsGrid_->text(StationPort));
    e.backupIp = ss(gprsGrid_->text(BackupIp));
    e.backupPort = ss(gprsGrid_->text(BackupPort));
    e.testPeriod = static_cast<int>(gprsGrid_->number(TestPeriod));
    e.testCode = ss(gprsGrid_->text(TestCode));
    e.packetEncryption = gprsGrid_->checked(PacketEncryption);
    // checkedId() is -1 when no button is on; that is read as mode 0.
    e.workingMode = std::max(0, gprsMode_->checkedId());
    return e;
}

void CommPage::showSmtpSection(const SmtpEditor& e) {
    smtpGrid_->setStoredText(SmtpServer, qs(e.server));
    smtpGrid_->setStoredNumber(SmtpPort, e.port);
    smtpGrid_->setStoredText(SmtpUser, qs(e.user));
    smtpGrid_->setStoredText(SmtpPassword, qs(e.password));
    smtpGrid_->setStoredText(SmtpSender, qs(e.sender));
    smtpGrid_->setChecked(SmsOnFailure, e.smsOnFailure);
    siteName_->setText(qs(e.objectName));
    {
        const QSignalBlocker block(emailActive_);
        emailActive_->setChecked(e.active);
    }
    checkRadio(crypto_, e.security);
    // Left unblocked, as the toggled handler has to grey or free the SMTP rows. For a model
    // without a bridge account a stored flag is shown as off, and smtp() then returns it as off.
    viaBridge_->setChecked(e.viaBridge && modelTraits(model_).bridgeEmailAccount);
}

SmtpEditor CommPage::smtp() {
    SmtpEditor e;
    e.server = ss(smtpGrid_->text(SmtpServer));
    e.port = static_cast<int>(smtpGrid_->number(SmtpPort));
    e.user = ss(smtpGrid_->text(SmtpUser));
    e.password = ss(smtpGrid_->text(SmtpPassword));
    e.sender = ss(smtpGrid_->text(SmtpSender));
    e.smsOnFailure = smtpGrid_->checked(SmsOnFailure);
    e.objectName = ss(siteName_->text());
    e.active = emailActive_->isChecked();
    e.security = std::max(0, crypto_->checkedId());
    e.viaBridge = viaBridge_->isChecked();
    return e;
}

void CommPage::showCommSection(const CommEditor& e) {
    commOptions_->item(0)->setCheckState(e.configBySms ? Qt::Checked : Qt::Unchecked);
    commOptions_->item(1)->setCheckState(e.remoteProgramming ? Qt::Checked : Qt::Unchecked);
    commPassword_->setText(qs(e.commPassword));
    tcpipPassword_->setText(qs(e.transmissionKey));
    userPassword_->setText(qs(e.userPassword));
    {
        const QSignalBlocker block(sendLog_);
        sendLog_->setChecked(e.logByEmail);
    }
    logTemperature_->setChecked(e.logTemperature);
    logAi1_->setChecked(e.logAi1);
    logAi2_->setChecked(e.logAi2);
    // The spin box moves a value outside its range to the nearest limit, so the original is kept
    // beside it; comm() needs it to tell an untouched value from an edited one.
    storedLogEntries_ = e.logEntries;
    logMax_->setValue(e.logEntries);
    logInterval_->setValue(e.logInterval);
    // The remainders keep the QTime valid, since setTime() ignores an invalid one and the time
    // shown before would stay. Values of 255 and 255 give 15:15, as 240 is a multiple of both 24
    // and 60.
    sendLogTime_->setTime(QTime(e.sendHour % 24, e.sendMinute % 60));
}

void CommPage::showTransmissionKey(const QString& key) {
    // Changes the key alone and leaves the other access fields as the user has them, unlike
    // showCommSection().
    tcpipPassword_->setText(key);
}

CommEditor CommPage::comm() {
    CommEditor e;
    e.configBySms = commOptions_->item(0)->checkState() == Qt::Checked;
    e.remoteProgramming = commOptions_->item(1)->checkState() == Qt::Checked;
    e.commPassword = ss(commPassword_->text());
    e.transmissionKey = ss(tcpipPassword_->text());
    e.userPassword = ss(userPassword_->text());
    e.logByEmail = sendLog_->isChecked();
    e.logTemperature = logTemperature_->isChecked();
    e.logAi1 = logAi1_->isChecked();
    e.logAi2 = logAi2_->isChecked();
    // A stored count below the spin's floor (a module's zeroed image) is kept unless edited.
    const int shownEntries = std::clamp(storedLogEntries_, logMax_->minimum(), logMax_->maximum());
    // With a spin box that starts at 1, a stored 0 is shown as 1: while it still reads 1, the 0 is
    // returned, and after a change to 5, the 5.
    e.logEntries = logMax_->value() == shownEntries ? storedLogEntries_ : logMax_->value();
    e.logInterval = logInterval_->value();
    e.sendHour = sendLogTime_->time().hour();
    e.sendMinute = sendLogTime_->time().minute();
    return e;
}

void CommPage::showTest(const TestRecord& test) {
    // A type past the end of the list selects nothing; collectTest() sees the -1 and leaves the
    // stored type as it is.
    testType_->setCurrentIndex(test.testType < testType_->count() ? test.testType : -1);
    checkRadio(testSchedule_, test.testSchedule);
    // Called directly as well, because the buttons send nothing when the schedule is the one
    // already shown.
    scheduleChanged(test.testSchedule);
    testHours_->setValue(test.testHour);
    testMinutes_->setValue(test.testMinute);
    // The spin boxes are filled for every schedule, the clock edit for 1 alone, with the same
    // remainders as in showCommSection().
    if (test.testSchedule == 1) {
        testTime_->setTime(QTime(test.testHour % 24, test.testMinute % 60));
    }
    testTo_->setRowMask(0, test.testTo);
    testText_->setText(qs(test.testTextUtf8()));
    const std::uint32_t items = test.statusItems;
    for (int i = 0; i < statusItems_->count(); ++i) {
        // Bit i belongs to row i: a value of 5 ticks rows 0 and 2.
        statusItems_->item(i)->setCheckState((items >> i) & 1 ? Qt::Checked : Qt::Unchecked);
    }
}

void CommPage::collectTest(TestRecord& test) {
    // Where nothing is chosen on the page, an index or id of -1, the record keeps its value, so a
    // type the list does not know passes through a load and a save unchanged.
    if (testType_->currentIndex() >= 0) {
        test.testType = static_cast<std::uint8_t>(testType_->currentIndex());
    }
    const int schedule = testSchedule_->checkedId();
    if (schedule >= 0) {
        test.testSchedule = static_cast<std::uint8_t>(schedule);
    }
    if (schedule == 1) {
        test.testHour = static_cast<std::uint8_t>(testTime_->time().hour());
        test.testMinute = static_cast<std::uint8_t>(testTime_->time().minute());
    } else {
        test.testHour = static_cast<std::uint8_t>(testHours_->value());
        test.testMinute = static_cast<std::uint8_t>(testMinutes_->value());
    }
    test.testTo = static_cast<std::uint8_t>(testTo_->rowMask(0));
    test.setTestText(ss(testText_->text()));
    // Starts from the stored bits, so those beyond the listed rows survive. With three rows and 9
    // (binary 1001) stored, ticking row 1 alone gives 10 (1010): bit 0 is cleared, bit 1 set and
    // bit 3 kept.
    std::uint32_t items = test.statusItems;
    for (int i = 0; i < statusItems_->count(); ++i) {
        const std::uint32_t bit = 1u << i;
        items = statusItems_->item(i)->checkState() == Qt::Checked ? items | bit : items & ~bit;
    }
    test.statusItems = items;
}

void CommPage::showTimesCount(const TimesRecord& times, const CountRecord& count) {
    times_->setStoredNumber(0, times.ringTime);
    times_->setStoredNumber(1, times.clipTime);
    times_->setStoredNumber(2, times.smsWaitTime);
    count_->setStoredNumber(0, count.dailySms);
    count_->setStoredNumber(1, count.dailyCalls);
    count_->setStoredNumber(2, count.dailyEmails);
    count_->setStoredNumber(3, count.callQueue);
}

void CommPage::collectTimesCount(TimesRecord& times, CountRecord& count) {
    // The casts cut to the record's width, 16 bits for ring time and daily e-mails and 8 for the
    // others, so the limits of the grid cells have to stay within them: 256 would become 0 in an
    // 8-bit field.
    times.ringTime = static_cast<std::uint16_t>(times_->number(0));
    times.clipTime = static_cast<std::uint8_t>(times_->number(1));
    times.smsWaitTime = static_cast<std::uint8_t>(times_->number(2));
    count.dailySms = static_cast<std::uint8_t>(count_->number(0));
    count.dailyCalls = static_cast<std::uint8_t>(count_->number(1));
    count.dailyEmails = static_cast<std::uint16_t>(count_->number(2));
    count.callQueue = static_cast<std::uint8_t>(count_->number(3));
}

void CommPage::showOptions(const OptRecord& opt) {
    ntp_->setChecked(opt.flag(OptRecord::kNtpSync));
    summerTime_->setChecked(opt.summerTime != 0);
    {
        const QSignalBlocker block(prepaid_);
        prepaid_->setChecked(opt.flag(OptRecord::kPrepaidControl));
    }
    // setText() cuts at the maximum length, so this is first set to what the record can hold.
    // Afterwards it becomes the editor's limit or the length of the stored code, whichever is
    // greater: with a limit of 10, a stored code of 14 characters keeps all 14.
    ussdCode_->setMaxLength(static_cast<int>(OptRecord::kUssdChars));
    ussdCode_->setText(qs(opt.ussdCodeUtf8()));
    ussdCode_->setMaxLength(std::max<int>(
        editorLimits(describedField(SectionId::Opt, "ussdCode")).chars, ussdCode_->text().size()));
    minCredit_->setValue(opt.minCredit);
    storedMinCredit_ = opt.minCredit;
    ussdReport_->setChecked(opt.ussdReport != 0);
}

void CommPage::collectOptions(OptRecord& opt) const {
    // Writes the values showOptions() shows. The battery, AC loss and FAC values in the same
    // record belong to collectSystemEventOptions(), so the two can run in either order.
    opt.setFlag(OptRecord::kNtpSync, ntp_->isChecked());
    opt.summerTime = summerTime_->isChecked() ? 1 : 0;
    opt.setFlag(OptRecord::kPrepaidControl, prepaid_->isChecked());
    opt.setUssdCode(ss(ussdCode_->text()));
    // A stored amount the spin cannot show (0 in a new configuration) stays until edited.
    const int shown =
        std::clamp<int>(storedMinCredit_, minCredit_->minimum(), minCredit_->maximum());
    // The same rule as for the log entries in comm(): in a spin box starting at 5, a stored 0
    // shows as 5 and goes back as 0 while the box still reads 5.
    opt.minCredit = minCredit_->value() == shown ? storedMinCredit_
                                                 : static_cast<std::uint8_t>(minCredit_->value());
    opt.ussdReport = ussdReport_->isChecked() ? 1 : 0;
}

void CommPage::showSystemEventOptions(const OptRecord& opt, std::span<const std::uint8_t> evnt) {
    batteryTest_->setChecked(opt.flag(OptRecord::kBatteryTest));
    acLossDelay_->setValue(opt.acLossDelay);
    facInactive_->setChecked(opt.flag(OptRecord::kFacInactive));
    // This flag is kept in the event section's bytes and not in OptRecord, which is why both are
    // passed in here and in collectSystemEventOptions().
    alarmAddLine_->setChecked(alarmAddLine(evnt));
}

void CommPage::collectSystemEventOptions(OptRecord& opt, std::span<std::uint8_t> evnt) const {
    opt.setFlag(OptRecord::kBatteryTest, batteryTest_->isChecked());
    opt.acLossDelay = static_cast<std::uint16_t>(acLossDelay_->value());
    opt.setFlag(OptRecord::kFacInactive, facInactive_->isChecked());
    setAlarmAddLine(evnt, alarmAddLine_->isChecked());
}

CommPageState CommPage::readState() const {
    CommPageState s;
    s.gprsMonitoring = gprsEnabled_->isChecked();
    // mobile_ may be null before attachMobileAccess() has run; mobile access then counts as off.
    s.mobileAccess = mobile_ && mobile_->isChecked();
    s.emailActive = emailActive_->isChecked();
    s.viaBridge = viaBridge_->isChecked();
    // Taken from the member and not from viaBridge_->isEnabled(), which is also false while the
    // unchecked e-mail group disables its contents.
    s.viaBridgeEnabled = viaBridgeEnabled_;
    return s;
}

void CommPage::applyState(const CommPageState& s) {
    // The blockers hold back toggled and with it another round of rules. The group boxes still
    // enable or disable their contents, as setChecked() does that itself. viaBridge_ is left
    // unblocked so that its handler updates the SMTP rows.
    const QSignalBlocker a(gprsEnabled_);
    const QSignalBlocker b(emailActive_);
    gprsEnabled_->setChecked(s.gprsMonitoring);
    if (mobile_) {
        const QSignalBlocker c(mobile_);
        mobile_->setChecked(s.mobileAccess);
    }
    emailActive_->setChecked(s.emailActive);
    viaBridge_->setChecked(s.viaBridge);
    viaBridgeEnabled_ = s.viaBridgeEnabled;
    viaBridge_->setEnabled(s.viaBridgeEnabled);
}

void CommPage::attachMobileAccess(QGroupBox* mobile) {
    // To be called once, since a second call would connect the handlers again and run the rules
    // twice for one change. The page keeps just the pointer, so the group has to live as long as
    // the page uses it.
    mobile_ = mobile;
    // clicked comes from the user's action and not from setChecked(), so filling the page does not
    // apply this rule. The box already has its new state when readState() looks at it.
    connect(gprsEnabled_, &QGroupBox::clicked, this, [this](bool checked) {
        CommPageState s = readState();
        s.gprsGroupClicked(checked);
        applyState(s);
    });
    for (QGroupBox* group : {prepaid_, sendLog_}) {
        connect(group, &QGroupBox::clicked, this, [this] {
            CommPageState s = readState();
            s.prepaidOrLogGroupClicked();
            applyState(s);
        });
    }
    // toggled, unlike clicked, also follows changes made by code, so the rule holds when the group
    // is filled from elsewhere; applyState() blocks mobile_ to keep this from running again.
    connect(mobile_, &QGroupBox::toggled, this, [this](bool on) {
        CommPageState s = readState();
        s.mobileAccessToggled(on);
        applyState(s);
    });
}

void CommPage::retranslate() {
    const QStringList tabs = mainWindowItems("comm_tabs");
    for (int i = 0; i < tabs_->count() && i < tabs.size(); ++i) {
        tabs_->setTabText(i, tabs[i]);
    }
    auto* box = findChild<QToolBox*>("lowaku");
    const QStringList panels = mainWindowItems("lowaku");
    for (int i = 0; i < box->count() && i < panels.size(); ++i) {
        box->setItemText(i, panels[i]);
    }
    apn_->setHeaders(mainWindowItems("apngrid"));
    gprsGrid_->setHeaders(mainWindowItems("gprssettings"));
    smtpGrid_->setHeaders(mainWindowItems("smtpgrid"));
    times_->setHeaders(mainWindowItems("timesgrid"));
    count_->setHeaders(mainWindowItems("countgrid"));
    setRadioTexts(gprsMode_, listTexts("Tokno", "gprsmode", SectionId::GprsCfg, "workingMode"));
    setRadioTexts(crypto_, listTexts("Tokno", "email_crypto", SectionId::Smtp, "security"));
    setRadioTexts(testSchedule_,
                  listTexts("Tokno", "testschedule", SectionId::Test, "testSchedule"));
    setListTexts(commOptions_, mainWindowItems("commoptions"));
    setListTexts(statusItems_, listTexts("Tokno", "statusitems", SectionId::Test, "statusItems"));
    const QStringList types = listTexts("Tokno", "testtype", SectionId::Test, "testType");
    // The texts are replaced in place, so the chosen test type and its index stay as they are.
    for (int i = 0; i < types.size() && i < testType_->count(); ++i) {
        testType_->setItemText(i, types[i]);
    }
    testTo_->setHeaders({QString()}, recipientHeaders(model_));
    // Sends the unchanged text round again, so the counter of characters left is rebuilt with its
    // label in the new language.
    emit testText_->textChanged(testText_->text());
}

void CommPage::setDeviceModel(DeviceModel model) {
    SettingsPage::setDeviceModel(model);
    const bool bridge = modelTraits(model).bridgeEmailAccount;
    if (!bridge) {
        // Switched off before it is hidden: a hidden box left on would keep the SMTP rows greyed
        // with no way for the user to free them.
        viaBridge_->setChecked(false);
    }
    viaBridge_->setVisible(bridge);
    // The column headers depend on the model as well as on the language, so they are set here and
    // in retranslate().
    testTo_->setHeaders({QString()}, recipientHeaders(model));
}

}  // namespace nerim::app
