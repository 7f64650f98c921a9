// The logic script editor: colours keywords, built-ins, numbers, strings and comments,
// numbers its lines, checks the text a moment after typing stops (underlining every error
// and warning where it stands), and marks the line a paused simulation runs next.
#pragma once

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTimer>

#include "logic/script_checker.h"

namespace nerim::app {

class ScriptHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit ScriptHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;
};

class LineNumberArea;

class ScriptEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ScriptEditor(const QString& objectName, QWidget* parent = nullptr);

    // The lines of the text (UTF-8), as the engine keeps them.
    std::vector<std::string> lines() const;
    void setLines(const std::vector<std::string>& lines);
    // Checks at once (otherwise 300 ms after the last key).
    void checkNow();
    const ScriptCheck& check() const { return check_; }
    // Puts the cursor at a line and column (1-based) and the focus in the editor.
    void goTo(int line, int column);
    // The line a paused simulation runs next; 0 clears the mark.
    void markRunningLine(int line);
    int runningLine() const { return runningLine_; }
    int lineNumberWidth() const;

signals:
    void checked(const nerim::ScriptCheck& check);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class LineNumberArea;
    void paintLineNumbers(const QRect& rect);
    void updateSelections();

    ScriptHighlighter* highlighter_;
    LineNumberArea* lineNumbers_;
    QTimer checkTimer_;
    ScriptCheck check_;
    int runningLine_ = 0;
};

}  // namespace nerim::app
