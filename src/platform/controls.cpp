/*
 * Wraps Qt widgets as controls placed on their owner window's content area. Each control keeps its
 * design geometry and re-applies it through Place. Apply sets the shared properties and then the
 * kind-specific ones through ApplyKind. Widget signals reach program code only through Raise,
 * which dispatches the stored handler with the owner window. A text area keeps its text in its own
 * string while it is detached, and moves it into the editor when shown.
 */
#include "platform/controls.h"

#include "platform/application.h"
#include "platform/listmodel.h"
#include "platform/rowlistview.h"
#include "platform/windowwidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <climits>
#include <functional>
#include <utility>

namespace platform {

namespace {
// "Courier" goes to whatever the font matcher ranks first, which on many machines
// is a face with rows a third taller than its size. Where the metric-compatible
// Liberation Mono is installed, screen and paper both use it. A style hint would
// override the alias, so none is set.
void preferLiberationMono()
{
    // The static lambda runs on the first DesignFont call of the process. A font installed later
    // does not get the substitution.
    static const bool once = [] {
        if (QFontDatabase::hasFamily(QStringLiteral("Liberation Mono")))
            QFont::insertSubstitution(QStringLiteral("Courier"), QStringLiteral("Liberation Mono"));
        return true;
    }();
    Q_UNUSED(once);
}
} // namespace

QFont DesignFont(const QString& name, double size, bool bold)
{
    preferLiberationMono();
    // A size of 0 or less keeps the family's default size. Otherwise it is rounded to pixels: 10.6
    // becomes 11. Italic and underline are always turned off.
    QFont font = name == QLatin1String("System") ? QApplication::font() : QFont(name);
    if (size > 0)
        font.setPixelSize(qRound(size));
    font.setBold(bold);
    font.setItalic(false);
    font.setUnderline(false);
    return font;
}

namespace {
// Maps 2 to centred and 3 to right-aligned; any other value, including 0, 1 and negatives, gives
// left. The text is always top-aligned.
Qt::Alignment labelAlignment(int setting)
{
    switch (setting) {
    case 2: return Qt::AlignHCenter | Qt::AlignTop;
    case 3: return Qt::AlignRight | Qt::AlignTop;
    default: return Qt::AlignLeft | Qt::AlignTop;
    }
}

void setRole(QWidget* w, QPalette::ColorRole role, const QColor& colour)
{
    QPalette p = w->palette();
    // One colour for every state and appearance.
    p.setColor(QPalette::Active, role, colour);
    p.setColor(QPalette::Inactive, role, colour);
    p.setColor(QPalette::Disabled, role, colour);
    w->setPalette(p);
}
} // namespace

// ---- Control

Control::Control(Window* owner, QWidget* widget) : m_widget(widget)
{
    // Each widget stays hidden until Apply sets its visibility from the design.
    widget->setParent(owner->Content());
    widget->hide();
}

Control::~Control() = default;

namespace {
// Counts every Raise that had a handler, across all controls, for the whole process. It is never
// reset.
qint64 g_handlerCalls = 0;
}

qint64 Control::HandlerCalls() { return g_handlerCalls; }

// Returning on an empty handler is what lets Apply run before handlers are connected without
// calling anything.
void Control::Raise(const std::function<void()>& handler) const
{
    if (!handler)
        return;
    ++g_handlerCalls;
    Application::Dispatch(handler, Owner());
}

void Control::SetVisible(bool visible)
{
    if (m_widget)
        m_widget->setVisible(visible);
}

// isHidden reflects only the widget's own flag, so a control still reports visible while its
// window is hidden.
bool Control::Visible() const { return m_widget && !m_widget->isHidden(); }

void Control::SetEnabled(bool enabled)
{
    if (m_widget)
        m_widget->setEnabled(enabled);
}

bool Control::Enabled() const { return m_widget && m_widget->isEnabled(); }

QFont Control::Font() const { return m_widget ? m_widget->font() : QFont(); }

void Control::SetAccessibleName(const QString& name)
{
    if (m_widget)
        m_widget->setAccessibleName(name);
}

void Control::SetLeft(int left) { m_left = left; Place(); }
void Control::SetTop(int top) { m_top = top; Place(); }
void Control::SetWidth(int width) { m_width = width; Place(); }
void Control::SetHeight(int height) { m_height = height; Place(); }

// Only the value passed to the widget is clamped. m_width keeps a negative value, so a width of 20
// that shrinks by 30 and then grows by 30 returns to 20.
void Control::Place()
{
    if (m_widget)
        m_widget->setGeometry(m_left, m_top, std::max(0, m_width), std::max(0, m_height));
}

// Visibility comes last, so the widget shows with its final font and text. Focus policy changes
// only for widgets that take focus: tabStop gives StrongFocus, otherwise ClickFocus.
void Control::Apply(const ControlDesign& d)
{
    m_left = d.left;
    m_top = d.top;
    m_width = d.width;
    m_height = d.height;
    m_locks = d.locks;
    m_tabOrder = d.tabOrder;
    m_fontName = d.fontName;
    Place();
    m_widget->setEnabled(d.enabled);
    m_widget->setFont(DesignFont(d.fontName, d.fontSize, d.bold));
    m_widget->setToolTip(QString());
    ApplyKind(d);
    if (m_widget->focusPolicy() != Qt::NoFocus)
        m_widget->setFocusPolicy(d.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    m_widget->setVisible(d.visible);
}

// Locked right only, the control moves by dx. Locked left and right, it widens by dx. With any
// other lock it stays put. Top and bottom work the same way for height.
void Control::FollowEdges(int dx, int dy)
{
    if ((m_locks & LockRight) && !(m_locks & LockLeft))
        m_left += dx;
    else if ((m_locks & LockRight) && (m_locks & LockLeft))
        m_width += dx;
    if ((m_locks & LockBottom) && !(m_locks & LockTop))
        m_top += dy;
    else if ((m_locks & LockBottom) && (m_locks & LockTop))
        m_height += dy;
    Place();
}

// ---- PushButton

PushButton::PushButton(Window* owner) : Control(owner, new QPushButton()), m_button(static_cast<QPushButton*>(Widget()))
{
    // Click() goes through this signal, while Press() raises the handler directly without touching
    // the widget.
    QObject::connect(m_button, &QPushButton::clicked, [this] { Raise(m_pressed); });
}

QString PushButton::Caption() const { return m_button->text(); }
void PushButton::SetCaption(const QString& caption) { m_button->setText(caption); }
bool PushButton::IsDefault() const { return m_button->isDefault(); }
void PushButton::Press() { Raise(m_pressed); }
void PushButton::Click() { m_button->click(); }

void PushButton::ApplyKind(const ControlDesign& d)
{
    m_button->setText(d.text);
    m_button->setDefault(d.defaultButton);
    // With auto-default off, a button becomes the default only when the design asks, not when it
    // gains focus.
    m_button->setAutoDefault(false);
}

// ---- Label

Label::Label(Window* owner) : Control(owner, new QLabel()), m_label(static_cast<QLabel*>(Widget()))
{
    // Plain text shows markup literally, and the label cannot be selected or focused.
    m_label->setFocusPolicy(Qt::NoFocus);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
}

namespace {
// Qt draws a lone carriage return as a blank; a text made with CR line ends must
// still show its lines.
QString shownText(QString text)
{
    // For example, "a\rb" becomes "a\nb", while "a\r\nb" is left as it is.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('\r') && (i + 1 == text.size() || text[i + 1] != QLatin1Char('\n')))
            text[i] = QLatin1Char('\n');
    return text;
}
} // namespace

QString Label::Text() const { return m_text; }

void Label::SetText(const QString& text)
{
    // Text() returns the raw text, while the label shows the converted one.
    m_text = text;
    m_label->setText(shownText(text));
    if (m_describesWindow)
        TellWindow();
}

void Label::SetBuddy(Control* control) { m_label->setBuddy(control ? control->Widget() : nullptr); }

// Only a WindowWidget top-level is announced as a dialog. Turning this off leaves the last
// description on the window.
void Label::SetDescribesWindow(bool on)
{
    m_describesWindow = on;
    if (auto* window = dynamic_cast<WindowWidget*>(m_label->window()))
        window->SetAnnouncedAsDialog(on);
    if (on)
        TellWindow();
}

void Label::TellWindow()
{
    // Setting the description tells assistive technology that it changed.
    if (QWidget* window = m_label->window(); window != m_label)
        window->setAccessibleDescription(shownText(m_text));
}

QColor Label::TextColor() const { return m_label->palette().color(QPalette::WindowText); }
void Label::SetTextColor(const QColor& colour) { setRole(m_label, QPalette::WindowText, colour); }
bool Label::Multiline() const { return m_label->wordWrap(); }

void Label::ApplyKind(const ControlDesign& d)
{
    // A label that is not transparent paints its whole frame, so no text beneath it
    // runs through its own.
    m_label->setAutoFillBackground(!d.transparent);
    SetText(d.text);
    m_label->setWordWrap(d.multiline);
    m_label->setAlignment(labelAlignment(d.alignment));
}

// ---- CheckBox

CheckBox::CheckBox(Window* owner) : Control(owner, new QCheckBox()), m_box(static_cast<QCheckBox*>(Widget()))
{
    // toggled fires only on a change, so setting the same value again raises nothing.
    QObject::connect(m_box, &QCheckBox::toggled, [this] { Raise(m_changed); });
}

bool CheckBox::Value() const { return m_box->isChecked(); }
void CheckBox::SetValue(bool on) { m_box->setChecked(on); }
QString CheckBox::Caption() const { return m_box->text(); }

void CheckBox::ApplyKind(const ControlDesign& d)
{
    m_box->setText(d.text);
    m_box->setChecked(d.checked);
}

// ---- TextField

TextField::TextField(Window* owner) : Control(owner, new QLineEdit()), m_edit(static_cast<QLineEdit*>(Widget()))
{
    // QLineEdit emits textChanged for programmatic setText too, so SetText raises the handler once
    // one is set.
    QObject::connect(m_edit, &QLineEdit::textChanged, [this] { Raise(m_changed); });
}

QString TextField::Text() const { return m_edit->text(); }
void TextField::SetText(const QString& text) { m_edit->setText(text); }
QColor TextField::TextColor() const { return m_edit->palette().color(QPalette::Text); }
void TextField::SetTextColor(const QColor& colour) { setRole(m_edit, QPalette::Text, colour); }
QColor TextField::BackgroundColor() const { return m_edit->palette().color(QPalette::Base); }
void TextField::SetBackgroundColor(const QColor& colour) { setRole(m_edit, QPalette::Base, colour); }
bool TextField::HasBorder() const { return m_edit->hasFrame(); }

void TextField::ApplyKind(const ControlDesign& d)
{
    m_edit->setText(d.text);
    m_edit->setFrame(d.border);
    // The mask keeps only the horizontal part, dropping labelAlignment's top flag.
    m_edit->setAlignment(labelAlignment(d.alignment) & Qt::AlignHorizontal_Mask);
}

// ---- TextArea

namespace {
// Tells when a widget is shown and hidden.
class ShowWatcher : public QObject {
public:
    // Parented to the widget, so it is deleted with it.
    ShowWatcher(QWidget* widget, std::function<void()> shown, std::function<void()> hidden)
        : QObject(widget), m_shown(std::move(shown)), m_hidden(std::move(hidden))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            m_shown();
        else if (event->type() == QEvent::Hide)
            m_hidden();
        // Passes every event on, so watching never stops a show or hide.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_shown;
    std::function<void()> m_hidden;
};
} // namespace

TextArea::TextArea(Window* owner) : Control(owner, new QTextEdit()), m_edit(static_cast<QTextEdit*>(Widget()))
{
    m_edit->setAcceptRichText(true);
    // Tab moves focus to the next control instead of inserting a tab character.
    m_edit->setTabChangesFocus(true);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new ShowWatcher(m_edit, [this] { Attach(); }, [this] { Detach(); });
}

void TextArea::Attach()
{
    if (m_attached)
        return;
    m_attached = true;
    m_edit->setPlainText(std::exchange(m_text, QString()));
    QTextCursor cursor = m_edit->textCursor();
    // A document always counts one character more than its text, so the stored point is clamped to
    // the end: with "abc" and a stored point of 5 the cursor goes to 3.
    cursor.setPosition(int(std::min<qsizetype>(m_insertAt, m_edit->document()->characterCount() - 1)));
    m_edit->setTextCursor(cursor);
}

void TextArea::Detach()
{
    if (!m_attached)
        return;
    m_attached = false;
    // While hidden, the text and insertion point live only in m_text and m_insertAt, and the
    // editor is emptied.
    m_text = m_edit->toPlainText();
    m_insertAt = m_edit->textCursor().position();
    m_edit->clear();
}

QString TextArea::Text() const { return m_attached ? m_edit->toPlainText() : m_text; }

void TextArea::SetText(const QString& text)
{
    if (m_attached) {
        m_edit->setPlainText(text);
        return;
    }
    // As the editor does, the insertion point goes to the start.
    m_text = text;
    m_insertAt = 0;
}

void TextArea::ReplaceSelection(const QString& text)
{
    if (!m_attached) {
        // For example, with "ab" and an insertion point of 1, inserting "XY" gives "aXYb" and
        // moves the point to 3. The print code builds its buffer row by row this way.
        m_text.insert(m_insertAt, text);
        m_insertAt += text.size();
        return;
    }
    QTextCursor cursor = m_edit->textCursor();
    cursor.insertText(text);
    m_edit->setTextCursor(cursor);
}

QColor TextArea::TextColor() const { return m_edit->palette().color(QPalette::Text); }
void TextArea::SetTextColor(const QColor& colour) { setRole(m_edit, QPalette::Text, colour); }
QColor TextArea::BackgroundColor() const { return m_edit->palette().color(QPalette::Base); }
void TextArea::SetBackgroundColor(const QColor& colour) { setRole(m_edit, QPalette::Base, colour); }

void TextArea::ApplyKind(const ControlDesign& d)
{
    SetText(d.text);
    m_edit->document()->setDefaultFont(DesignFont(d.fontName, d.fontSize, d.bold));
}

// ---- ListBox

ListBox::ListBox(Window* owner)
    : Control(owner, new RowListView()), m_view(static_cast<RowListView*>(Widget())), m_model(new ListModel(m_view))
{
    m_view->setModel(m_model);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ListBox::AddRow(QStringView text) { m_model->Append(text); }
void ListBox::RemoveAllRows() { m_model->Clear(); }
qint64 ListBox::RowCount() const { return m_model->Count(); }

QString ListBox::CellTextAt(qint64 row, int column) const
{
    // Any column but 0, or a row out of range, gives an empty string, just as an empty row does.
    if (column != 0 || row < 0 || row >= m_model->Count())
        return {};
    return m_model->At(row);
}

// Rows never come from the design; only the common properties apply.
void ListBox::ApplyKind(const ControlDesign&) {}

// ---- ProgressBar

ProgressBar::ProgressBar(Window* owner) : Control(owner, new QProgressBar()), m_bar(static_cast<QProgressBar*>(Widget()))
{
    m_bar->setTextVisible(false);
}

void ProgressBar::SetValue(double value)
{
    m_value = value;
    Show();
}

void ProgressBar::SetMaximum(qint64 maximum)
{
    m_maximum = maximum;
    Show();
}

// A value above the maximum shows a full bar. A maximum of 0 or less means the
// whole is not known: the bar shows that it is busy.
void ProgressBar::Show()
{
    if (m_maximum <= 0) {
        m_bar->setRange(0, 0);
        m_bar->setValue(0);
        return;
    }
    // Maxima above INT_MAX are scaled down to fit the bar's int range. A maximum of 5,000,000,000
    // gives a scale of about 2.33 and a range of about INT_MAX, so a value of 2,500,000,000 shows
    // half full. Negative values show an empty bar.
    const double scale = m_maximum > INT_MAX ? double(m_maximum) / INT_MAX : 1.0;
    const int max = int(double(m_maximum) / scale);
    const double v = std::clamp(m_value / scale, 0.0, double(max));
    m_bar->setRange(0, max);
    m_bar->setValue(int(v));
}

void ProgressBar::ApplyKind(const ControlDesign& d)
{
    // Value and maximum are both set before the one Show, so the bar is never drawn with only half
    // the design applied.
    m_value = d.value;
    m_maximum = d.maximum;
    Show();
}

} // namespace platform
