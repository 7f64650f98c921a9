/*
 * Checks for a newer program version and tells the user the result. run reads the address from the
 * settings and hands it to fetch; the body or an error text comes back to answer, which parses it,
 * compares versions and asks before opening the download page. An address that is not https takes
 * the same way through answer as a failed fetch. The three steps that touch the outside (ask,
 * fetch and openUrl) are replaceable functions that the constructor fills with the real ones.
 */
#include "update_check.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVersionNumber>

#include "configuration/settings_image.h"
#include "control_texts.h"
#include "text/app_settings.h"

namespace nerim::app {

// Keys are compared in lower case, unknown ones are ignored, and of a repeated key the last line
// counts. error is written only when nullopt is returned.
std::optional<VersionInfo> parseVersionFile(const QByteArray& text, QString* error) {
    VersionInfo info;
    QString download;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf('=');
        if (line.isEmpty() || line.startsWith('#') || line.startsWith('[') || eq < 0) {
            continue;
        }
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == "version") {
            info.version = value;
        } else if (key == "description") {
            info.description = value;
        } else if (key == "download") {
            download = value;
        }
    }
    // Holds for a missing version as well as for one that does not begin with a number; "1.5beta"
    // passes, read as 1.5.
    if (QVersionNumber::fromString(info.version).isNull()) {
        *error = "version";
        return std::nullopt;
    }
    // StrictMode makes a malformed address invalid where the default mode would try to correct it.
    info.download = QUrl(download, QUrl::StrictMode);
    // Only a web page over HTTPS is handed to the browser: nothing else a file could name.
    if (!info.download.isValid() || info.download.scheme() != "https" ||
        info.download.host().isEmpty()) {
        *error = "download: " + download;
        return std::nullopt;
    }
    if (info.description.isEmpty()) {
        info.description = info.version;
    }
    return info;
}

// Text after the leading numbers does not count, so "1.5beta" equals "1.5" here.
int compareVersions(const QString& a, const QString& b) {
    // "1.4" and "1.4.0" are one version.
    return QVersionNumber::compare(QVersionNumber::fromString(a).normalized(),
                                   QVersionNumber::fromString(b).normalized());
}

QString programVersion() {
    return QString("%1.%2").arg(kSupportedLayoutVersion / 10).arg(kSupportedLayoutVersion % 10);
}

// The settings are kept by reference and must outlive this object, which the owner widget deletes
// as its child.
UpdateCheck::UpdateCheck(const AppSettings& settings, QWidget* owner)
    : QObject(owner), currentVersion(programVersion()), settings_(settings), owner_(owner) {
    // Both forms block until the user closes the box, so run and answer emit finished after that.
    ask = [this](const QString& caption, const QString& text, bool yesNo) {
        if (yesNo) {
            return QMessageBox::question(owner_, caption, text) == QMessageBox::Yes;
        }
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner_);
        box.exec();
        return true;
    };
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    fetch = [this](const QUrl& url, std::function<void(QByteArray, QString)> done) {
        // Made at the first fetch and kept for later ones.
        if (!network_) {
            network_ = new QNetworkAccessManager(this);
        }
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, "NerimManager/" + currentVersion);
        // A transfer that stalls for 15 s is aborted and arrives below as an error.
        request.setTransferTimeout(15000);
        // Follows redirects, but not from https down to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = network_->get(request);
        connect(reply, &QNetworkReply::finished, this, [reply, done] {
            // The reply is still emitting its signal here, so it is deleted later from the event
            // loop.
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError) {
                done({}, reply->errorString());
                return;
            }
            // A version file is a few lines; anything large is not one.
            done(reply->read(64 * 1024), {});
        });
    };
}

// Read from the settings at each call, so an address set while the program runs counts for the
// next check.
QUrl UpdateCheck::versionUrl() const {
    return QUrl(
        QString::fromStdString(settings_.value(kUpdateSection, kVersionUrlKey, "")).trimmed());
}

// With an address the text is left as it is; this does not put the usual text back.
void UpdateCheck::showOn(QAction* item) const {
    if (!configured()) {
        item->setText(controlText("Tokno", "check_update_unset", "text"));
    }
}

void UpdateCheck::run() {
    if (!configured()) {
        ask(ids("IDS_381"),
            controlText("Tokno", "update_unset", "text")
                .arg(QString::fromStdString(appSettingsPath().string())),
            false);
        emit finished(Outcome::NotConfigured);
        return;
    }
    const QUrl url = versionUrl();
    if (!url.isValid() || url.scheme() != "https") {
        answer({}, controlText("Tokno", "updateurl", "text").arg(url.toString()));
        return;
    }
    // The default fetch returns at once; answer runs later from the event loop.
    fetch(url, [this](QByteArray body, QString error) { answer(body, error); });
}

void UpdateCheck::answer(const QByteArray& body, const QString& fetchError) {
    QString error = fetchError;
    std::optional<VersionInfo> info;
    if (error.isEmpty()) {
        info = parseVersionFile(body, &error);
    }
    // Reached by a failed fetch and by an unreadable file alike; error holds the reason in both
    // cases.
    if (!info) {
        QApplication::beep();
        ask(ids("IDS_4"), controlText("Tokno", "updatefailed", "text").arg(error), false);
        emit finished(Outcome::Failed);
        return;
    }
    // An older version on offer counts as current too: 1.3 against 1.4 gives a negative result.
    if (compareVersions(info->version, currentVersion) <= 0) {
        ask(ids("IDS_381"), ids("IDS_733"), false);
        emit finished(Outcome::Current);
        return;
    }
    if (ask(ids("IDS_731"), ids("IDS_729") + info->description + ids("IDS_730"), true)) {
        openUrl(info->download);
    }
    // Newer is reported whether or not the user agreed to open the page.
    emit finished(Outcome::Newer);
}

}  // namespace nerim::app
