#pragma once

#include "platform/controls.h"
#include "platform/http.h"
#include "platform/window.h"

// The update window: tells whether the maker's server has a newer version and, on
// request, downloads it to the Desktop and opens it.
class WindowDownload : public platform::Window {
public:
    // The open update window, or a new one (design, members, version check) when none is open.
    static WindowDownload* Instance();

    void Layout() override;
    void CreateControls() override;
    void CreateControls0();

    platform::ProgressBar* ProgressBar1() const;
    platform::Label* StaticText2() const;
    platform::Label* StaticText1() const;
    platform::PushButton* PushButton1() const;
    platform::PushButton* PushButton2() const;
    platform::Label* StaticText3() const;
    platform::TextField* EditField1() const;
    platform::Label* Label1() const;
    platform::HTTPSocket* FileDownloader() const;
    platform::HTTPSocket* Checker() const;

    void PushButton1_Pressed(platform::PushButton* sender);
    void PushButton2_Pressed(platform::PushButton* sender);
    void FileDownloader_FileReceived(platform::HTTPSocket* sender, const QString& url, qint64 httpStatus,
                                     const QString& file);
    void FileDownloader_ReceivingProgressed(platform::HTTPSocket* sender, qint64 bytesReceived, qint64 totalBytes,
                                            const platform::ReceivedData& newData);
    void FileDownloader_Error(platform::HTTPSocket* sender, const platform::RuntimeError& error);

    // The version check.
    void Event_Opening() override;

private:
    friend class platform::Window;
    WindowDownload() = default;
};
