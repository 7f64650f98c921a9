/*
 * Keeps a script in a plain-text editor together with its colouring, a strip of line numbers and
 * the marks of the last check. Each text change restarts a one-shot timer; when it runs out,
 * checkNow() stores the result in check_, redraws the marks and emits checked(). Cursor moves, a
 * new running line and a new check all lead to updateSelections(), which builds the full list of
 * marks afresh. The strip has no state of its own: it hands its painting back to the editor and
 * follows the editor's scrolling. Lines and columns are 1-based in the interface, while Qt's
 * blocks and positions count from 0.
 */
#include "script_editor.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>

#include <algorithm>

namespace nerim::app {
namespace {

// Stored by Qt with each block. The first block sees -1 as its previous state, which is not
// InComment, so a text starts outside a comment.
enum BlockState { Plain = 0, InComment = 1 };

QTextCharFormat styleOf(const QColor& colour, bool bold = false, bool italic = false) {
    QTextCharFormat f;
    f.setForeground(colour);
    if (bold) {
        f.setFontWeight(QFont::Bold);
    }
    f.setFontItalic(italic);
    return f;
}

struct Rule {
    QRegularExpression pattern;
    QTextCharFormat format;
};

// Built on the first call and then shared, so the patterns are made once. The order counts: a
// later rule overwrites the format of an earlier one, so a number or keyword inside quotes ends in
// the string colour. A quote without its partner colours the rest of the line.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> r = [] {
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        return std::vector<Rule>{
            {QRegularExpression(R"(\b\d+\b)"), styleOf(QColor(0x8a, 0x4b, 0x00))},
            {QRegularExpression(R"(\b(if|else|for|do|while|char|int|return|end)\b)", ci),
             styleOf(QColor(0x00, 0x33, 0x99), true)},
            {QRegularExpression(
                 R"(\b(sms|geti|getai|gett|geto|seto|gbenv|tond|blnk|pons|mtod|tofd|tonr|wait)\b)",
                 ci),
             styleOf(QColor(0x00, 0x77, 0x66), true)},
            // Statements only the module knows: the simulator stops on them.
            {QRegularExpression(R"(\b(arm|armf|armn|disarm|push|print)\b)", ci),
             styleOf(QColor(0x00, 0x77, 0x66), false, true)},
            {QRegularExpression(R"("[^"]*"?|'[^']*'?)"), styleOf(QColor(0xa3, 0x15, 0x15))},
        };
    }();
    return r;
}

}  // namespace

ScriptHighlighter::ScriptHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void ScriptHighlighter::highlightBlock(const QString& text) {
    for (const Rule& rule : rules()) {
        auto it = rule.pattern.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()),
                      rule.format);
        }
    }
    // Comments last: they hide everything inside them, and may span lines.
    const QTextCharFormat comment = styleOf(QColor(0x6a, 0x73, 0x7d), false, true);
    // The state stays with the block until it is set again, so it has to be reset here; otherwise
    // a line whose comment was removed would still pass InComment to the next one.
    setCurrentBlockState(Plain);
    bool open = previousBlockState() == InComment;
    int start = open ? 0 : static_cast<int>(text.indexOf(QLatin1String("/*")));
    while (start >= 0) {
        const int close =
            static_cast<int>(text.indexOf(QLatin1String("*/"), open ? start : start + 2));
        if (close < 0) {
            setFormat(start, static_cast<int>(text.size()) - start, comment);
            setCurrentBlockState(InComment);
            break;
        }
        setFormat(start, close + 2 - start, comment);
        open = false;
        start = static_cast<int>(text.indexOf(QLatin1String("/*"), close + 2));
    }
}

// A child widget lying in the editor's left viewport margin. Its painting is done by the editor,
// whose block geometry functions are protected; resizeEvent() gives it its real height, hence the
// 0 in the size hint.
class LineNumberArea : public QWidget {
public:
    explicit LineNumberArea(ScriptEditor* editor) : QWidget(editor), editor_(editor) {
        setObjectName("linenumbers");
    }
    QSize sizeHint() const override { return {editor_->lineNumberWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { editor_->paintLineNumbers(event->rect()); }

private:
    ScriptEditor* editor_;
};

ScriptEditor::ScriptEditor(const QString& objectName, QWidget* parent)
    : QPlainTextEdit(parent),
      highlighter_(new ScriptHighlighter(document())),
      lineNumbers_(new LineNumberArea(this)) {
    setObjectName(objectName);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    setFont(mono);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    checkTimer_.setSingleShot(true);
    checkTimer_.setInterval(300);
    connect(&checkTimer_, &QTimer::timeout, this, &ScriptEditor::checkNow);
    // Starting a running timer begins its interval again, so the check waits for a pause in
    // typing.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { checkTimer_.start(); });
    connect(this, &QPlainTextEdit::blockCountChanged, this,
            [this] { setViewportMargins(lineNumberWidth(), 0, 0, 0); });
    // A non-zero dy means the text was scrolled, and the strip moves by the same amount; otherwise
    // only the rows that changed are repainted.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0) {
            lineNumbers_->scroll(0, dy);
        } else {
            lineNumbers_->update(0, rect.y(), lineNumbers_->width(), rect.height());
        }
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ScriptEditor::updateSelections);
    setViewportMargins(lineNumberWidth(), 0, 0, 0);
}

std::vector<std::string> ScriptEditor::lines() const {
    std::vector<std::string> out;
    // A document has at least one block, so an empty text gives one empty string, removed below.
    // "a\n" gives one line; "a\n\n" gives two, as a single empty line is dropped.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        out.push_back(b.text().toStdString());
    }
    // An empty last line is the end of the text, not a line of it.
    if (!out.empty() && out.back().empty()) {
        out.pop_back();
    }
    return out;
}

void ScriptEditor::setLines(const std::vector<std::string>& lines) {
    QStringList text;
    for (const auto& l : lines) {
        text << QString::fromStdString(l);
    }
    setPlainText(text.join('\n'));
    // setPlainText() has started the timer through textChanged; checking now stops it, and check_
    // fits the new text when this returns.
    checkNow();
}

void ScriptEditor::checkNow() {
    checkTimer_.stop();
    const std::vector<std::string> text = lines();
    // An empty text is no program yet: nothing to point at.
    check_ = text.empty() ? ScriptCheck{} : checkScriptLines(text);
    updateSelections();
    emit checked(check_);
}

void ScriptEditor::goTo(int line, int column) {
    const QTextBlock b = document()->findBlockByNumber(line - 1);
    if (!b.isValid()) {
        return;
    }
    QTextCursor c(b);
    // The block's length counts its separator, so length - 1 is the end of the text: for "abc" the
    // length is 4, and column 9 is clamped to position 3.
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                   std::clamp(column - 1, 0, static_cast<int>(b.length()) - 1));
    setTextCursor(c);
    ensureCursorVisible();
    setFocus();
}

void ScriptEditor::markRunningLine(int line) {
    runningLine_ = line;
    updateSelections();
    if (line > 0) {
        const QTextBlock b = document()->findBlockByNumber(line - 1);
        if (b.isValid()) {
            QTextCursor c(b);
            setTextCursor(c);
            ensureCursorVisible();
        }
    }
}

int ScriptEditor::lineNumberWidth() const {
    // Room for at least two digits, so the text does not shift between 9 and 10 lines; it does at
    // 100.
    const int digits = static_cast<int>(QString::number(std::max(1, blockCount())).size());
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 2);
}

void ScriptEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    lineNumbers_->setGeometry(QRect(r.left(), r.top(), lineNumberWidth(), r.height()));
}

void ScriptEditor::paintLineNumbers(const QRect& rect) {
    QPainter painter(lineNumbers_);
    painter.fillRect(rect, palette().color(QPalette::AlternateBase));
    const int current = textCursor().blockNumber();
    QTextBlock b = firstVisibleBlock();
    // The offset turns document coordinates into viewport ones, so a partly scrolled first line
    // gets a negative top.
    int top = qRound(blockBoundingGeometry(b).translated(contentOffset()).top());
    while (b.isValid() && top <= rect.bottom()) {
        const int height = qRound(blockBoundingRect(b).height());
        if (b.isVisible() && top + height >= rect.top()) {
            QFont f = font();
            f.setBold(b.blockNumber() == current);
            painter.setFont(f);
            painter.setPen(palette().color(b.blockNumber() == current ? QPalette::Text
                                                                      : QPalette::PlaceholderText));
            painter.drawText(0, top, lineNumbers_->width() - 4, height, Qt::AlignRight,
                             QString::number(b.blockNumber() + 1));
        }
        b = b.next();
        top += height;
    }
}

// The current line, the running line, and a wavy line under each finding's word.
void ScriptEditor::updateSelections() {
    QList<QTextEdit::ExtraSelection> marks;
    // The cursor has no selection; FullWidthSelection makes the background fill the whole line.
    const auto wholeLine = [&](int line, const QColor& colour) {
        const QTextBlock b = document()->findBlockByNumber(line - 1);
        if (b.isValid()) {
            QTextEdit::ExtraSelection s;
            s.format.setBackground(colour);
            s.format.setProperty(QTextFormat::FullWidthSelection, true);
            s.cursor = QTextCursor(b);
            marks << s;
        }
    };
    wholeLine(textCursor().blockNumber() + 1, QColor(0xee, 0xf3, 0xfb));
    if (runningLine_ > 0) {
        wholeLine(runningLine_, QColor(0xff, 0xe8, 0x80));
    }
    for (const CheckFinding& f : check_.findings) {
        const QTextBlock b = document()->findBlockByNumber(f.line - 1);
        // check_ may be older than the text until the timer runs out, so a finding can name a line
        // that is gone.
        if (!b.isValid()) {
            continue;
        }
        const QString text = b.text();
        // At the end of a line the mark falls on its last character.
        int from = std::clamp(f.column - 1, 0, std::max(0, static_cast<int>(text.size()) - 1));
        int to = from + 1;
        // The mark grows over letters and digits and stays one character wide on anything else. In
        // "x = foo1;" column 5 gives from 4 and to 8. On an empty line the min() below makes the
        // selection empty.
        while (to < text.size() && text[to].isLetterOrNumber() && text[from].isLetterOrNumber()) {
            ++to;
        }
        QTextEdit::ExtraSelection s;
        s.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        s.format.setUnderlineColor(f.isError() ? QColor(0xd0, 0x00, 0x20)
                                               : QColor(0xe0, 0x8a, 0x00));
        s.cursor = QTextCursor(b);
        s.cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, from);
        s.cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor,
                              std::min(to, static_cast<int>(text.size())) - from);
        marks << s;
    }
    setExtraSelections(marks);
    // The strip shows the cursor's line in bold, so it has to follow every cursor move.
    lineNumbers_->update();
}

}  // namespace nerim::app
