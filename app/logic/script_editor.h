// The logic script editor: colours keywords, built-ins, numbers, strings and comments,
// checks the text as it is typed (underlining the line of the first error), and marks the
// line a paused simulation runs next.
#pragma once

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTimer>

#include <optional>

#include "logic/script_interpreter.h"

namespace nerim::app {

class ScriptHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit ScriptHighlighter(QTextDocument* document);
    // 0 for none; the block of that line is underlined.
    void setErrorLine(int line);

protected:
    void highlightBlock(const QString& text) override;

private:
    int errorLine_ = 0;
};

class ScriptEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ScriptEditor(const QString& objectName, QWidget* parent = nullptr);

    // The lines of the text (UTF-8), as the engine keeps them.
    std::vector<std::string> lines() const;
    void setLines(const std::vector<std::string>& lines);
    // Checks at once (otherwise 300 ms after the last key).
    void checkNow();
    const std::optional<ScriptDiagnostic>& diagnostic() const { return diagnostic_; }
    // The line a paused simulation runs next; 0 clears the mark.
    void markRunningLine(int line);
    int runningLine() const { return runningLine_; }

signals:
    // The first error of the text (nullopt when it checks clean).
    void checked(const std::optional<nerim::ScriptDiagnostic>& diagnostic);

private:
    void updateSelections();

    ScriptHighlighter* highlighter_;
    QTimer checkTimer_;
    std::optional<ScriptDiagnostic> diagnostic_;
    int runningLine_ = 0;
};

}  // namespace nerim::app
