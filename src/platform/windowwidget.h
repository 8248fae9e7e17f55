#pragma once

#include <QWidget>

namespace platform {

class Window;

// The Qt top-level behind a framework window. It deletes its Window when it is
// destroyed (windows are deleted on close), and reports size changes, moves and
// closing.
class WindowWidget : public QWidget {
public:
    explicit WindowWidget(Window* owner);
    ~WindowWidget() override;
    void Detach() { m_owner = nullptr; }
    // A window that tells a message of its own and offers buttons on it is a dialog to
    // assistive technology, which then reads that message as the window comes up;
    // any other is an application window.
    void SetAnnouncedAsDialog(bool on) { m_dialog = on; }
    bool AnnouncedAsDialog() const { return m_dialog; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Window* m_owner;
    bool m_dialog = false;
};

} // namespace platform
