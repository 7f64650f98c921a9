#include "script_editor.h"

#include <QRegularExpression>
#include <QTextBlock>

#include "logic/logic_sections.h"

namespace nerim::app {
namespace {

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

void ScriptHighlighter::setErrorLine(int line) {
    if (line == errorLine_) {
        return;
    }
    errorLine_ = line;
    rehighlight();
}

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
    if (errorLine_ > 0 && currentBlock().blockNumber() + 1 == errorLine_) {
        for (int i = 0; i < text.size(); ++i) {
            QTextCharFormat f = QSyntaxHighlighter::format(i);
            f.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            f.setUnderlineColor(Qt::red);
            setFormat(i, 1, f);
        }
    }
}

ScriptEditor::ScriptEditor(const QString& objectName, QWidget* parent)
    : QPlainTextEdit(parent), highlighter_(new ScriptHighlighter(document())) {
    setObjectName(objectName);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    setFont(mono);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    checkTimer_.setSingleShot(true);
    checkTimer_.setInterval(300);
    connect(&checkTimer_, &QTimer::timeout, this, &ScriptEditor::checkNow);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { checkTimer_.start(); });
}

std::vector<std::string> ScriptEditor::lines() const {
    std::vector<std::string> out;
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
    checkNow();
}

void ScriptEditor::checkNow() {
    checkTimer_.stop();
    const EditorScript script = editorScript(lines());
    ScriptInterpreter interpreter;
    const ScriptRunResult r = interpreter.check(script.text);
    diagnostic_ = r.error;
    // An empty text is no program yet: nothing to point at.
    if (script.text.empty()) {
        diagnostic_.reset();
    }
    highlighter_->setErrorLine(diagnostic_ ? diagnostic_->line : 0);
    emit checked(diagnostic_);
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

void ScriptEditor::updateSelections() {
    QList<QTextEdit::ExtraSelection> marks;
    if (runningLine_ > 0) {
        const QTextBlock b = document()->findBlockByNumber(runningLine_ - 1);
        if (b.isValid()) {
            QTextEdit::ExtraSelection s;
            s.format.setBackground(QColor(0xff, 0xe8, 0x80));
            s.format.setProperty(QTextFormat::FullWidthSelection, true);
            s.cursor = QTextCursor(b);
            marks << s;
        }
    }
    setExtraSelections(marks);
}

}  // namespace nerim::app
