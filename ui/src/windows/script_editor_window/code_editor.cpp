#include "ui/src/windows/script_editor_window/code_editor.h"

#include <QKeyEvent>
#include <QMimeData>
#include <algorithm>

#include "theme/src/qt.h"
#include "ui/src/assets/fonts.h"

namespace tavrin_ui::windows::script_editor_window {

namespace {

// The published Solarized palette (the text colours; the background is the theme's).
namespace solarized {
const QColor base01{0x58, 0x6e, 0x75};
const QColor base0{0x83, 0x94, 0x96};
const QColor base1{0x93, 0xa1, 0xa1};
const QColor yellow{0xb5, 0x89, 0x00};
const QColor orange{0xcb, 0x4b, 0x16};
const QColor red{0xdc, 0x32, 0x2f};
const QColor magenta{0xd3, 0x36, 0x82};
const QColor blue{0x26, 0x8b, 0xd2};
const QColor cyan{0x2a, 0xa1, 0x98};
const QColor green{0x85, 0x99, 0x00};
}  // namespace solarized

// JavaScript as scripts write it today; "ts" adds TypeScript's own words as the
// second keyword set.
class ScriptLexer : public QsciLexerJavaScript {
public:
    ScriptLexer(bool typescript, QObject* parent) : QsciLexerJavaScript(parent), typescript_(typescript) {}

    const char* keywords(int set) const override {
        if (set == 1)
            return "async await break case catch class const continue debugger default delete do else export extends "
                   "false finally for from function get if import in instanceof let new null of return set static "
                   "super "
                   "switch this throw true try typeof undefined var void while with yield";
        if (set == 2 && typescript_)
            return "abstract any as asserts bigint boolean declare enum implements infer interface is keyof module "
                   "namespace never number object private protected public readonly satisfies string symbol type "
                   "unique unknown";
        return nullptr;
    }

private:
    bool typescript_;
};

// Scintilla sizes fonts in points: the application's pixel-sized fonts as such.
QFont in_points(QFont font) {
    font.setPointSizeF(QFontInfo(font).pointSizeF());
    return font;
}

QFont editor_font() {
    return in_points(assets::fonts::text_font());
}

constexpr int kPadding = 5;

// `text` with a carriage return after every part of at most `longest` bytes of
// each longer line: after a blank where one ends a part's last eighth, else
// before the character that would pass the limit.
std::string in_parts(std::string_view text, std::size_t longest) {
    std::string shown;
    shown.reserve(text.size() + text.size() / longest + 1);
    std::size_t part = 0;  // where the part being copied starts
    std::size_t line = 0;  // where its line starts
    std::size_t line_end = 0;
    while (part < text.size()) {
        if (part == line) line_end = std::min(text.find('\n', line), text.size());
        if (line_end - part <= longest) {
            shown.append(text.substr(part, line_end + 1 - part));
            part = line = line_end + 1;
            continue;
        }
        std::size_t end = part + longest;
        const std::size_t last_eighth = end - longest / 8;
        if (const std::size_t blank = text.substr(last_eighth, end - last_eighth).find_last_of(" \t");
            blank != std::string_view::npos) {
            end = last_eighth + blank + 1;
        } else {
            // Not inside a character's bytes.
            while (end > part + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        }
        shown.append(text.substr(part, end - part));
        shown += '\r';
        part = end;
    }
    return shown;
}

// `text` without its carriage returns.
std::string without_returns(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (c != '\r') kept += c;
    return kept;
}

// The text editor's background is a plain colour; a gradient gives its first stop.
QColor plain_color(const tavrin_theme::Background& background) {
    if (const auto* color = std::get_if<tavrin_theme::Color>(&background)) return tavrin_theme::qt::color(*color);
    const auto& stops = std::get<tavrin_theme::Gradient>(background).stops;
    return stops.empty() ? QColor() : tavrin_theme::qt::color(stops.front().color);
}

void style_lexer(QsciLexer& lexer, const QColor& paper) {
    using L = QsciLexerJavaScript;
    QFont text = editor_font();
    QFont italic = in_points(assets::fonts::mono_font());
    italic.setItalic(true);
    lexer.setDefaultPaper(paper);
    lexer.setDefaultColor(solarized::base0);
    lexer.setPaper(paper, -1);
    lexer.setColor(solarized::base0, -1);
    lexer.setFont(text, -1);
    for (int style : {L::Comment, L::CommentLine, L::CommentDoc, L::CommentLineDoc, L::CommentDocKeyword}) {
        lexer.setColor(solarized::base01, style);
        lexer.setFont(italic, style);
    }
    lexer.setColor(solarized::magenta, L::Number);
    lexer.setColor(solarized::green, L::Keyword);
    lexer.setColor(solarized::yellow, L::KeywordSet2);
    for (int style : {L::DoubleQuotedString, L::SingleQuotedString, L::RawString})
        lexer.setColor(solarized::cyan, style);
    lexer.setColor(solarized::red, L::UnclosedString);
    lexer.setColor(solarized::red, L::Regex);
    lexer.setColor(solarized::orange, L::EscapeSequence);
    lexer.setColor(solarized::base1, L::Operator);
    lexer.setColor(solarized::blue, L::GlobalClass);
}

}  // namespace

CodeEditor::CodeEditor(const tavrin_theme::builtins::TextEditorStyle& style, QWidget* parent)
    : QsciScintilla(parent), paper_(plain_color(style.background)) {
    setUtf8(true);
    setFont(editor_font());
    setMarginWidth(0, 0);
    setMarginWidth(1, 0);
    setMarginsBackgroundColor(paper_);
    // The frame is the style's border; the padding around the text is the
    // viewport's margin, painted in the editor's own background.
    setStyleSheet(QStringLiteral("QsciScintilla { background: %1; %2 }")
                      .arg(tavrin_theme::qt::css(style.background), tavrin_theme::qt::border_css(style.border)));
    setViewportMargins(kPadding, kPadding, kPadding, kPadding);
    SendScintilla(SCI_SETMARGINLEFT, 0, 0L);
    SendScintilla(SCI_SETMARGINRIGHT, 0, 0L);
    setWrapMode(WrapWord);
    // No annotations are used. Shown (the default) with wrapping on, every line a
    // text brings is laid out at once to size its annotation: a 1 MB body held
    // the UI thread for a second. Hidden, lines are wrapped as they are painted
    // and the rest in short slices while the editor is idle.
    setAnnotationDisplay(AnnotationHidden);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    setCaretForegroundColor(tavrin_theme::qt::color(style.value));
    // A selection fills behind the text and leaves its highlighting colours.
    setSelectionBackgroundColor(tavrin_theme::qt::color(style.selection));
    resetSelectionForegroundColor();
    setPaper(paper_);
    setColor(solarized::base0);
    setExtraAscent(2);
    setExtraDescent(2);
    set_syntax("txt");
    // Wrapping is done as the editor paints, so the line count settles after a paint.
    connect(this, &QsciScintillaBase::SCN_PAINTED, this, [this] { follow_line_count(); });
    connect(this, &QsciScintilla::textChanged, this, [this] { follow_line_count(); });
}

int CodeEditor::shown_lines() const {
    const long last = SendScintilla(SCI_GETLINECOUNT) - 1;
    return static_cast<int>(SendScintilla(SCI_VISIBLEFROMDOCLINE, last) + SendScintilla(SCI_WRAPCOUNT, last));
}

int CodeEditor::height_for_lines(int lines) const {
    const QMargins margins = viewportMargins();
    return 2 * frameWidth() + margins.top() + margins.bottom() +
           std::max(1, lines) * static_cast<int>(SendScintilla(SCI_TEXTHEIGHT, 0));
}

QSize CodeEditor::sizeHint() const {
    return {QsciScintilla::sizeHint().width(), height_for_lines(shown_lines())};
}

QSize CodeEditor::minimumSizeHint() const {
    // A form too long for the window scrolls rather than leave the body one line to be edited in.
    constexpr int kLinesAtLeast = 5;
    return {QsciScintilla::minimumSizeHint().width(), height_for_lines(std::min(shown_lines(), kLinesAtLeast))};
}

void CodeEditor::keyPressEvent(QKeyEvent* event) {
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    const Qt::KeyboardModifiers held = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (tab && held == Qt::ControlModifier) {
        const bool back = event->key() == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier);
        // Past the editor's own override, which keeps Tab as text.
        QWidget::focusNextPrevChild(!back);
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

void CodeEditor::set_body(std::string_view body) {
    in_parts_ = body.find('\r') == std::string_view::npos;
    const std::string shown = in_parts_ ? in_parts(body, kLongLine) : std::string(body);
    in_parts_ = in_parts_ && shown.size() != body.size();
    setText(QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())));
}

std::string CodeEditor::body() const {
    // The document's own bytes, without a round trip through UTF-16.
    const auto* bytes = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    const std::string_view text(bytes, static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH)));
    return in_parts_ ? without_returns(text) : std::string(text);
}

QMimeData* CodeEditor::toMimeData(const QByteArray& text, bool rectangular) const {
    if (!in_parts_) return QsciScintilla::toMimeData(text, rectangular);
    const std::string kept = without_returns(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    return QsciScintilla::toMimeData(QByteArray(kept.data(), static_cast<qsizetype>(kept.size())), rectangular);
}

QByteArray CodeEditor::fromMimeData(const QMimeData* source, bool& rectangular) const {
    QByteArray text = QsciScintilla::fromMimeData(source, rectangular);
    // A carriage return let in would be taken for a part's end: line breaks come in as
    // line feeds.
    if (in_parts_) text.replace("\r\n", "\n").replace('\r', '\n');
    return text;
}

void CodeEditor::follow_line_count() {
    const int lines = shown_lines();
    if (lines == laid_out_lines_) return;
    laid_out_lines_ = lines;
    updateGeometry();
}

void CodeEditor::set_syntax(std::string_view token) {
    std::string_view next = token == "js" ? "js" : token == "ts" ? "ts" : "txt";
    if (next == syntax_ && (lexer() != nullptr) == (next != "txt")) return;
    syntax_ = next;
    QsciLexer* old = lexer();
    if (syntax_ == "txt") {
        setLexer(nullptr);
        setPaper(paper_);
        setColor(solarized::base0);
        setFont(editor_font());
    } else {
        auto* lexer = new ScriptLexer(syntax_ == "ts", this);
        style_lexer(*lexer, paper_);
        setLexer(lexer);
    }
    delete old;
    updateGeometry();  // the lexer's fonts may change the line height
}

}  // namespace tavrin_ui::windows::script_editor_window
