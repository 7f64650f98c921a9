// Nerim2Update's window against nerim-emu boot: connect, open, update, the final log.
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "firmware_fixture.h"
#include "test_support.h"
#include "updater/ui/updater_window.h"

using namespace nerim::updater;

class UpdaterWindowTest : public QObject {
    Q_OBJECT

private:
    // Answers the next modal dialog: a file dialog with path, a message box with OK. Looks
    // again every 50 ms, since a loaded machine may take a while to show the dialog.
    void answerNextDialog(const QString& path, QString* messageText = nullptr, int tries = 200) {
        QTimer::singleShot(50, this, [this, path, messageText, tries] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* files = qobject_cast<QFileDialog*>(modal)) {
                // selectFile leaves a focused name field alone, so type the name there; and
                // the dialog refuses a file its directory model has not listed yet: try
                // until it closes.
                files->selectFile(path);
                if (auto* name = files->findChild<QLineEdit*>("fileNameEdit")) {
                    name->setText(path);
                }
                static_cast<QDialog*>(files)->accept();
                if (files->isVisible() && tries > 1) {
                    answerNextDialog(path, messageText, tries - 1);
                }
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (messageText) {
                    *messageText = box->text();
                }
                box->accept();
            } else if (tries > 1) {
                answerNextDialog(path, messageText, tries - 1);
            }
        });
    }

    static QString logOf(UpdaterWindow& w) {
        return w.findChild<QPlainTextEdit*>("log")->toPlainText();
    }

private slots:
    // The test answers Qt's own file dialog; a desktop's native one is out of its reach.
    void initTestCase() { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

    void noBootloaderShowsTheMessage() {
        test::TempDir dir;
        qputenv("NERIM_BOOT_SOCKET", dir.file("nobody.sock").c_str());
        UpdaterWindow w;
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Orvane Nerim Update V1.0"));
        auto* connect = w.findChild<QPushButton*>("connect");
        QCOMPARE(connect->text(), QStringLiteral("Polacz"));
        QString message;
        answerNextDialog({}, &message);
        QTest::mouseClick(connect, Qt::LeftButton);
        QVERIFY(message.startsWith(
            QStringLiteral("Nie znaleziono urządzenia Nerim\nUruchom bootloader")));
        QCOMPARE(logOf(w), QStringLiteral("Próba uruchomienia bootloadera"));
        QVERIFY(!w.findChild<QPushButton*>("open")->isEnabled());
        QVERIFY(!w.findChild<QPushButton*>("update")->isEnabled());
    }

    void connectOpenUpdate() {
        test::TempDir dir;
        const test::Firmware fw = test::makeFirmware(dir, 8192 + 2);
        test::BootEmulator emu(dir.file("boot.sock"), {"--dump", dir.file("image.bin")});
        qputenv("NERIM_BOOT_SOCKET", emu.socketPath().c_str());
        UpdaterWindow w;
        w.show();
        auto* connect = w.findChild<QPushButton*>("connect");
        auto* open = w.findChild<QPushButton*>("open");
        auto* update = w.findChild<QPushButton*>("update");
        auto* progress = w.findChild<QProgressBar*>("progress");

        QTest::mouseClick(connect, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(connect->text(), QStringLiteral("Rozłącz"), 10000);
        QCOMPARE(logOf(w),
                 QStringLiteral("Jest połączenie\nWersja bootloadera: 1.0 \nProdukt: Nerim2"));
        QVERIFY(open->isEnabled());
        QVERIFY(!update->isEnabled());

        answerNextDialog(QString::fromStdString(fw.path));
        QTest::mouseClick(open, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(update->isEnabled(), 5000);
        QVERIFY(logOf(w).contains(QString::fromStdString("Plik otwarty:\n" + fw.path +
                                                         "\nWersja oprogramowania pliku: 2.07")));

        QTest::mouseClick(update, Qt::LeftButton);
        QVERIFY(!open->isEnabled());
        QVERIFY(!update->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(logOf(w).contains("Koniec"), 30000);
        const QString log = logOf(w);
        QVERIFY(
            log.contains("Start programowania...\nProszę nie wyłączać zasilania ani "
                         "nieodłączać kabla!!!\nProgramowanie zakończone\nOdebrano CRC: "));
        QVERIFY(
            log.contains("Weryfikacja pomyślna\nProszę zdjąć zworkę PR, jeżeli została "
                         "założona\nKoniec"));
        QVERIFY(progress->maximum() >= 1);

        // The bootloader leaves the bus when the application starts: the window notices.
        QTRY_COMPARE_WITH_TIMEOUT(connect->text(), QStringLiteral("Połącz"), 5000);
        QVERIFY(logOf(w).endsWith("Rozłączono"));
        QVERIFY(!open->isEnabled());
        emu.stop();
        QCOMPARE(test::readFile(dir.file("image.bin")),
                 std::string(fw.binary.begin(), fw.binary.end()));
    }
};

QTEST_MAIN(UpdaterWindowTest)
#include "updater_window_test.moc"
