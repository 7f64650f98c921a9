// "Komunikacja,testy,liczniki": GPRS monitoring, e-mail, passwords and keys, the test
// message, times and counters, PREPAID control, the log e-mail and the system events.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>

#include "grids.h"
#include "page.h"
#include "settings/communication.h"
#include "settings/options.h"
#include "settings/settings_store.h"
#include "settings/system_events.h"

namespace nerim::app {

class CommPage : public SettingsPage {
    Q_OBJECT
public:
    // Rows of gprssettings and smtpgrid.
    enum GprsRow {
        ObjectCode,
        StationKey,
        StationIp,
        StationPort,
        BackupIp,
        BackupPort,
        TestPeriod,
        TestCode,
        PacketEncryption
    };
    enum SmtpRow { SmtpServer, SmtpPort, SmtpUser, SmtpPassword, SmtpSender, SmsOnFailure };

    explicit CommPage(QWidget* parent = nullptr);

    void showGprs(const GprsEditor& e);
    GprsEditor gprs();
    void showSmtpSection(const SmtpEditor& e);
    SmtpEditor smtp();
    // COMM without the mobile access, which the SIM page edits.
    void showCommSection(const CommEditor& e);
    CommEditor comm();
    void showTransmissionKey(const QString& key);
    void showTest(const TestRecord& test);
    void collectTest(TestRecord& test);
    void showTimesCount(const TimesRecord& times, const CountRecord& count);
    void collectTimesCount(TimesRecord& times, CountRecord& count);
    // OPT controls of this page, the system-event ones apart.
    void showOptions(const OptRecord& opt);
    void collectOptions(OptRecord& opt) const;
    void showSystemEventOptions(const OptRecord& opt, std::span<const std::uint8_t> evnt);
    void collectSystemEventOptions(OptRecord& opt, std::span<std::uint8_t> evnt) const;
    // Commits an open grid editor: the reads above take what the grids hold.
    void closeEditors();

    // The rules between the mobile access (SIM page), monitoring, PREPAID, log and e-mail.
    void attachMobileAccess(QGroupBox* mobile);

    void retranslate() override;
    void setDeviceModel(DeviceModel model) override;

    ParameterGrid* apnGrid() const { return apn_; }
    ParameterGrid* gprsGrid() const { return gprsGrid_; }
    ParameterGrid* smtpGrid() const { return smtpGrid_; }
    ParameterGrid* timesGrid() const { return times_; }
    ParameterGrid* countGrid() const { return count_; }
    QTabWidget* tabs() const { return tabs_; }

signals:
    // A system-event button: edit that event's notification, titled by the caption.
    void systemEventRequested(SystemEvent event, const QString& caption);

private:
    QWidget* buildGprsTab();
    QWidget* buildEmailTab();
    QWidget* buildAccessTab();
    QWidget* buildTestTab();
    QWidget* buildCountersTab();
    QWidget* buildEventsTab();
    void protocolChanged(int protocol);
    void scheduleChanged(int schedule);
    CommPageState readState() const;
    void applyState(const CommPageState& state);
    QLineEdit* secretField(const char* name, int chars, QHBoxLayout* row);

    QTabWidget* tabs_;
    QGroupBox* gprsEnabled_;
    ParameterGrid* apn_;
    ParameterGrid* gprsGrid_;
    QComboBox* protocol_;
    QButtonGroup* gprsMode_;
    QGroupBox* emailActive_;
    ParameterGrid* smtpGrid_;
    QLineEdit* siteName_;
    QGroupBox* cryptoBox_;
    QButtonGroup* crypto_;
    QCheckBox* viaBridge_;
    QListWidget* commOptions_;
    QLineEdit* commPassword_;
    QLineEdit* tcpipPassword_;
    QLineEdit* userPassword_;
    QCheckBox* ntp_;
    QCheckBox* summerTime_;
    QComboBox* testType_;
    QButtonGroup* testSchedule_;
    QSpinBox* testHours_;
    QSpinBox* testMinutes_;
    QTimeEdit* testTime_;
    QLabel* hoursLabel_;
    QLabel* minutesLabel_;
    CheckGrid* testTo_;
    QLineEdit* testText_;
    QLabel* testCharsLeft_;
    QListWidget* statusItems_;
    ParameterGrid* times_;
    ParameterGrid* count_;
    QGroupBox* prepaid_;
    QLineEdit* ussdCode_;
    QComboBox* ussdExamples_;
    QSpinBox* minCredit_;
    std::uint8_t storedMinCredit_ = 0;
    QCheckBox* ussdReport_;
    QGroupBox* sendLog_;
    QCheckBox* logTemperature_;
    QCheckBox* logAi1_;
    QCheckBox* logAi2_;
    QSpinBox* logMax_;
    int storedLogEntries_ = 0;
    QSpinBox* logInterval_;
    QTimeEdit* sendLogTime_;
    QCheckBox* batteryTest_;
    QSpinBox* acLossDelay_;
    QCheckBox* facInactive_;
    QCheckBox* alarmAddLine_;
    QGroupBox* mobile_ = nullptr;
    bool viaBridgeEnabled_ = true;
};

}  // namespace nerim::app
