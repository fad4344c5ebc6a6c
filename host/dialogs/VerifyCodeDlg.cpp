/*
 * Shows a picture, takes the typed code and passes it to the client for another login attempt.
 * LoadVerifyPic decodes the bytes into m_imgVerify, lets LayOut size the window around it, and
 * schedules the repaint in which paintEvent draws it at PictureOrigin. Confirming hands the code
 * to the client and then logs in. The link runs the caller's relogin function instead and leaves
 * the window and the box as they are.
 */
#include "VerifyCodeDlg.h"

#include <QLineEdit>
#include <QPainter>

#include "KString.h"
#include "qqclient/QQClient.h"

namespace {

// Room for the pictures servers send (about 130 x 53) before the window
// grows around a larger one.
constexpr int kPictureWidth = 130;
constexpr int kPictureHeight = 53;
constexpr int kMargin = 10;

}  // namespace

CVerifyCodeDlg::CVerifyCodeDlg(CQQClient& client, std::function<void()> relogin, QWidget* parent)
    : CSkinDialog(parent), m_client(client), m_relogin(std::move(relogin)) {
    setObjectName("152");
    setWindowTitle(QString::fromUtf8("请输入验证码"));

    m_pLinkChange = new QPushButton(QString::fromUtf8("看不清，换一张"), this);
    m_pLinkChange->setObjectName("1004");
    m_pLinkChange->setFlat(true);
    // Keeps Enter with button 1, the default button.
    m_pLinkChange->setAutoDefault(false);
    m_pLinkChange->setCursor(Qt::PointingHandCursor);
    m_pLinkChange->setFocusPolicy(Qt::NoFocus);
    m_pLinkChange->setStyleSheet(
        "QPushButton { border: none; color: #1a5fb4; text-decoration: underline; background: transparent; }");

    m_pCodeEdit = new QLineEdit(this);
    m_pCodeEdit->setObjectName("1000");

    m_pOk = new CSkinButton(QString::fromUtf8("确认"), this);
    m_pOk->setObjectName("1");
    m_pOk->setDefault(true);

    connect(m_pOk, &QPushButton::clicked, this, &CVerifyCodeDlg::OnBnClickedOk);
    connect(m_pLinkChange, &QPushButton::clicked, this, &CVerifyCodeDlg::OnLinkClicked);
    LayOut();
    m_pCodeEdit->setFocus();
}

QPoint CVerifyCodeDlg::PictureOrigin() const {
    // LayOut reserves the picture's space from kCaptionHeight + kMargin, without calling this, so
    // the two must change together.
    return ClientRect().topLeft() + QPoint(kMargin, kMargin);
}

// Places everything from the top down and fixes the window to the result. A missing picture has
// size 0 x 0, so the 130 x 53 minimum applies; one 300 wide gives 320 plus two borders.
void CVerifyCodeDlg::LayOut() {
    const int pictureWidth = std::max(kPictureWidth, m_imgVerify.width());
    const int pictureHeight = std::max(kPictureHeight, m_imgVerify.height());
    const int width = std::max(180, pictureWidth + 2 * kMargin + 2 * kBorderWidth);
    const int left = kBorderWidth + kMargin;
    const int inner = width - 2 * left;
    int y = kCaptionHeight + kMargin + pictureHeight + 6;
    m_pLinkChange->setGeometry(left, y, inner, 20);
    y += 26;
    m_pCodeEdit->setGeometry(left, y, inner, 26);
    y += 26 + 6;
    const int height = y + kBottomHeight;
    m_pOk->setGeometry(width - left - 63, height - kBottomHeight + 8, 63, 21);
    setFixedSize(width, height);
}

void CVerifyCodeDlg::LoadVerifyPic(const void* data, std::size_t size) {
    // A null pointer counts as zero bytes, whatever `size` says.
    m_strPicData.assign(static_cast<const char*>(data), data ? size : 0);
    // The old picture is released before the new one is decoded.
    m_imgVerify = QImage();
    m_imgVerify.loadFromData(reinterpret_cast<const uchar*>(m_strPicData.data()),
                             static_cast<int>(std::min<std::size_t>(m_strPicData.size(), INT_MAX)));
    LayOut();
    update();
}

void CVerifyCodeDlg::OnBnClickedOk() {
    // Hidden first, so that if this login needs another code, a later show is not undone here.
    hide();
    m_strVerifyCode.clear();
    m_strVerifyCode = KString::ConvertCodePage(m_pCodeEdit->text().toStdString(), CP_UTF8, CP_GBK);
    m_client.SetVerifyCode(KString(m_strVerifyCode).ToWide());
    m_client.Login();  // the outcome comes back to the main window
}

void CVerifyCodeDlg::OnLinkClicked() {
    // An empty function is accepted, and the link then does nothing; calling it unchecked would
    // throw.
    if (m_relogin) m_relogin();
}

void CVerifyCodeDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    DrawDialog(p);
    // Drawn at its own size; alpha and a transparent palette colour are
    // honoured by the painter.
    if (!m_imgVerify.isNull()) p.drawImage(PictureOrigin(), m_imgVerify);
}
