// The program update check: reads a small version file over HTTPS from an address of the
// app settings, tells the user about a newer version and opens its download page in the
// browser. It never downloads or runs a program itself.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QAction;
class QNetworkAccessManager;

namespace nerim {
class AppSettings;
}

namespace nerim::app {

// [Update] VersionUrl of the app settings; without it there is nothing to check.
inline constexpr const char* kUpdateSection = "Update";
inline constexpr const char* kVersionUrlKey = "VersionUrl";

// The version file: "key=value" lines; version and download are required.
//   version=1.5
//   description=1.5 (2026-03-01)
//   download=https://nerim-manager.example.org/download/
struct VersionInfo {
    QString version;
    QString description;  // shown between IDS_729 and IDS_730; the version when absent
    QUrl download;
};
// nullopt with the reason in error (a missing key, or a download page that is not https).
std::optional<VersionInfo> parseVersionFile(const QByteArray& text, QString* error);
// Dotted numbers compared part by part ("1.10" > "1.9"); -1, 0 or 1.
int compareVersions(const QString& a, const QString& b);
// The program's own version, "1.4" for layout version 14.
QString programVersion();

class UpdateCheck : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Newer, Current, Failed, NotConfigured };
    // A modal question (yesNo) or message; true for Yes/OK.
    using Ask = std::function<bool(const QString& caption, const QString& text, bool yesNo)>;
    // Fetches url and calls done with the body, or with an error text.
    using Fetch = std::function<void(const QUrl& url,
                                     std::function<void(QByteArray body, QString error)> done)>;

    UpdateCheck(const AppSettings& settings, QWidget* owner);

    // Menu "Sprawdź aktualizację": checks and answers the user; finished tells the outcome.
    // Without an address it only tells where one is set.
    void run();
    QUrl versionUrl() const;
    bool configured() const { return !versionUrl().isEmpty(); }
    // The menu item: its text says how to set an address while there is none.
    void showOn(QAction* item) const;

    Ask ask;
    Fetch fetch;
    std::function<bool(const QUrl&)> openUrl;
    QString currentVersion;

signals:
    void finished(UpdateCheck::Outcome outcome);

private:
    void answer(const QByteArray& body, const QString& error);

    const AppSettings& settings_;
    QWidget* owner_;
    QNetworkAccessManager* network_ = nullptr;
};

}  // namespace nerim::app
