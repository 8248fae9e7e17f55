#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <functional>

#include "platform/window.h"

class QWidget;
class QPushButton;
class QLabel;
class QCheckBox;
class QLineEdit;
class QTextEdit;
class QProgressBar;

namespace platform {

class ListModel;
class RowListView;

enum EdgeLock : int { LockNone = 0, LockLeft = 1, LockTop = 2, LockRight = 4, LockBottom = 8 };

// One control's design, applied in one step. Written the way a design table reads:
// {.name = "PushButtonOpen", .left = 480, .top = 4, .width = 69, .height = 20, ...}
struct ControlDesign {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int locks = LockLeft | LockTop;
    int tabOrder = 0;
    bool tabStop = true;
    bool visible = true;
    bool enabled = true;
    QString fontName = QStringLiteral("System"); // "System": the platform's interface font
    double fontSize = 0;                          // 0: the platform's default size
    bool bold = false;
    QString text;                                 // text, caption or initial value
    bool multiline = false;
    int alignment = 0;                            // 0, 1 left; 2 centred; 3 right
    bool border = true;
    bool checked = false;
    bool defaultButton = false;
    bool cancelButton = false;
    bool transparent = false;
    double value = 0;                             // progress bar
    qint64 maximum = 100;                         // progress bar
};

// Makes the font a design names: "System" is the platform's interface font; any other
// name goes to the font matcher as it stands. Sizes are in window units (pixels).
QFont DesignFont(const QString& name, double size, bool bold);

class Control : public Member {
public:
    ~Control() override;

    void SetVisible(bool visible);
    bool Visible() const;
    void SetEnabled(bool enabled);
    bool Enabled() const;
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void SetLeft(int left);
    void SetTop(int top);
    // A negative size is kept as asked and shown as zero.
    void SetWidth(int width);
    void SetHeight(int height);
    int LockFlags() const { return m_locks; }
    int TabOrder() const { return m_tabOrder; }
    QFont Font() const;
    // The font name as the design gave it (the matcher may resolve it to another).
    QString FontName() const { return m_fontName; }

    QWidget* Widget() const { return m_widget; }

    // The name assistive technology reads for the control, where no label gives one.
    // Nothing drawn changes.
    void SetAccessibleName(const QString& name);

    // Applies the design in one step; no handler runs (handlers are attached after).
    void Apply(const ControlDesign& design);

    // Keeps the control's distance to the edges it is locked to.
    void FollowEdges(int dx, int dy);

    // Whether the control draws over its whole frame (a button, a field, a list),
    // or only over part of it (a label's text, a check box's box and caption).
    virtual bool FillsFrame() const { return true; }

    // How many control events have reached a handler since the process started
    // (tests check that applying a design runs none).
    static qint64 HandlerCalls();

protected:
    Control(Window* owner, QWidget* widget);
    virtual void ApplyKind(const ControlDesign& design) = 0;
    // Calls a handler through the framework's dispatcher, as the window's.
    void Raise(const std::function<void()>& handler) const;

private:
    void Place();

    QPointer<QWidget> m_widget;
    int m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    int m_locks = LockLeft | LockTop;
    int m_tabOrder = 0;
    QString m_fontName;
};

class PushButton : public Control {
public:
    explicit PushButton(Window* owner);
    QString Caption() const;
    void SetCaption(const QString& caption);
    bool IsDefault() const;
    void OnPressed(std::function<void()> handler) { m_pressed = std::move(handler); }
    void Press(); // as a click would
    // A click of the button itself: nothing happens while it is disabled.
    void Click();

protected:
    void ApplyKind(const ControlDesign& design) override;

private:
    QPushButton* m_button;
    std::function<void()> m_pressed;
};

class Label : public Control {
public:
    explicit Label(Window* owner);
    bool FillsFrame() const override { return false; }
    QString Text() const;
    void SetText(const QString& text);
    QColor TextColor() const;
    void SetTextColor(const QColor& colour);
    bool Multiline() const;
    // The control this label stands beside: assistive technology reads the label's
    // text as the control's name (unless the control has a name of its own) and
    // links the two. Nothing drawn changes.
    void SetBuddy(Control* control);
    // The label's text is also its window's description to assistive technology, and
    // each change of it is told, so that a message the window shows on its own, away
    // from the focus, is read out; the window reads as a dialog, whose message a
    // screen reader reads as it comes up.
    void SetDescribesWindow(bool on);

protected:
    void ApplyKind(const ControlDesign& design) override;

private:
    void TellWindow();

    QLabel* m_label;
    QString m_text; // as given; the view shows a lone carriage return as a line break
    bool m_describesWindow = false;
};

class CheckBox : public Control {
public:
    explicit CheckBox(Window* owner);
    bool FillsFrame() const override { return false; }
    bool Value() const;
    void SetValue(bool on);
    QString Caption() const;
    void OnValueChanged(std::function<void()> handler) { m_changed = std::move(handler); }

protected:
    void ApplyKind(const ControlDesign& design) override;

private:
    QCheckBox* m_box;
    std::function<void()> m_changed;
};

class TextField : public Control {
public:
    explicit TextField(Window* owner);
    QString Text() const;
    void SetText(const QString& text);
    QColor TextColor() const;
    void SetTextColor(const QColor& colour);
    QColor BackgroundColor() const;
    void SetBackgroundColor(const QColor& colour);
    bool HasBorder() const;
    void OnTextChanged(std::function<void()> handler) { m_changed = std::move(handler); }

protected:
    void ApplyKind(const ControlDesign& design) override;

private:
    QLineEdit* m_edit;
    std::function<void()> m_changed;
};

// Multi-line styled text area.
class TextArea : public Control {
public:
    explicit TextArea(Window* owner);
    QString Text() const;
    void SetText(const QString& text);
    // Replaces the selection, leaving the insertion point after the new text, so
    // that successive calls append.
    void ReplaceSelection(const QString& text);
    QColor TextColor() const;
    void SetTextColor(const QColor& colour);
    QColor BackgroundColor() const;
    void SetBackgroundColor(const QColor& colour);
    QTextEdit* Editor() const { return m_edit; }

protected:
    void ApplyKind(const ControlDesign& design) override;

private:
    void Attach();
    void Detach();

    QTextEdit* m_edit;
    // While the area is not shown, its text and insertion point are kept here and the
    // editor holds nothing: an editor keeps about a kilobyte for each line it is given,
    // and a hidden area used as a buffer can be given millions.
    QString m_text;
    qsizetype m_insertAt = 0;
    bool m_attached = false;
};

// One-column list.
class ListBox : public Control {
public:
    explicit ListBox(Window* owner);
    void AddRow(QStringView text);
    void RemoveAllRows();
    qint64 RowCount() const;
    // The text of a cell; the list has one column, 0. Empty outside the rows.
    QString CellTextAt(qint64 row, int column) const;
    ListModel* Model() const { return m_model; }
    RowListView* View() const { return m_view; }

protected:
    void ApplyKind(const ControlDesign& design) override;

private:
    RowListView* m_view;
    ListModel* m_model;
};

class ProgressBar : public Control {
public:
    explicit ProgressBar(Window* owner);
    double Value() const { return m_value; }
    void SetValue(double value);
    qint64 Maximum() const { return m_maximum; }
    void SetMaximum(qint64 maximum);
    QProgressBar* Bar() const { return m_bar; }

protected:
    void ApplyKind(const ControlDesign& design) override;

private:
    void Show();
    QProgressBar* m_bar;
    double m_value = 0;
    qint64 m_maximum = 100;
};

} // namespace platform
