// The verification-code dialog: shows the picture the server sent during a
// login, takes the code the operator reads off it, and continues the login.
//
// It is made once by the main window, hidden, and shown by the login each
// time a code is needed. The link "看不清，换一张" (object 1004) asks for
// another picture by starting the login again; the box 1000 takes the code;
// button 1 "确认" (also Enter) sends it. Escape and the close button only
// hide the dialog. User-interface thread only.
#pragma once

#include <QImage>
#include <functional>
#include <string>

#include "ui/SkinDialog.h"

class CQQClient;
class QLineEdit;
class QPushButton;

class CVerifyCodeDlg : public CSkinDialog {
public:
    // `client` is borrowed and outlives the dialog; `relogin` starts a new
    // login with the remembered account and password.
    CVerifyCodeDlg(CQQClient& client, std::function<void()> relogin, QWidget* parent = nullptr);

    // Replaces the picture with the image file in `data` (PNG, JPEG, BMP or
    // GIF; copied) and repaints. Bytes that do not decode leave no picture.
    void LoadVerifyPic(const void* data, std::size_t size);

    // Button 1: hides the dialog, hands the code in box 1000 (GBK in
    // m_strVerifyCode, even when empty) to the client and logs in again.
    // The box keeps the code.
    void OnBnClickedOk();
    // The link: starts the login again; the dialog stays on screen.
    void OnLinkClicked();

    const QImage& Picture() const { return m_imgVerify; }
    const std::string& VerifyCode() const { return m_strVerifyCode; }

    // Where the picture's top-left corner is drawn, in window coordinates.
    QPoint PictureOrigin() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void LayOut();

    CQQClient& m_client;
    std::function<void()> m_relogin;
    std::string m_strPicData;
    std::string m_strVerifyCode;
    QImage m_imgVerify;
    QPushButton* m_pLinkChange = nullptr;
    QLineEdit* m_pCodeEdit = nullptr;
    QPushButton* m_pOk = nullptr;
};
