/*
 * Gives the host a thin front over CClientCore: the CQQClient methods pass their arguments to the
 * one core object and hand back its result, holding no state of their own. The core is created
 * with the client and lives as long as it does, so the list pointers handed out belong to the
 * core. FormatTime stands apart and uses only the C library.
 */
#include "qqclient/QQClient.h"

#include <ctime>

#include "qqclient/ClientCore.h"

using kelvane::qqclient::CClientCore;

// The forwarding methods use m_pCore unchecked; it is filled here, and as copying is deleted no
// move can empty it.
CQQClient::CQQClient() : m_pCore(std::make_unique<CClientCore>()) {}

// Defaulted here because unique_ptr needs the complete CClientCore to delete it, and the header
// only declares that class.
CQQClient::~CQQClient() = default;

bool CQQClient::Init() {
    return m_pCore->Init();
}

void CQQClient::UnInit() {
    m_pCore->UnInit();
}

void CQQClient::SetQQUser(const std::u16string& account, const std::u16string& password) {
    m_pCore->SetUser(account, password);
}

void CQQClient::SetLoginStatus(int status) {
    m_pCore->SetLoginStatus(status);
}

void CQQClient::SetCallBackWnd(QObject* wnd) {
    m_pCore->SetCallback(wnd);
}

bool CQQClient::Login() {
    return m_pCore->Login();
}

bool CQQClient::Logout() {
    return m_pCore->Logout();
}

bool CQQClient::GetVerifyCodePic(const void*& data, std::size_t& size) const {
    return m_pCore->GetVerifyPicture(data, size);
}

void CQQClient::SetVerifyCode(const std::u16string& code) {
    m_pCore->SetVerifyCode(code);
}

bool CQQClient::IsOffline() const {
    return m_pCore->IsOffline();
}

bool CQQClient::ChangeStatus(int status) {
    return m_pCore->ChangeStatus(status);
}

void CQQClient::SendMineMsg(unsigned int kind, unsigned int to, const std::u16string& text) {
    m_pCore->SendMessage(kind, to, text);
}

void CQQClient::UpdateStrangerNum(unsigned int uin) {
    m_pCore->UpdateStrangerNum(uin);
}

void CQQClient::UpdateStrangerInfo(unsigned int uin) {
    m_pCore->UpdateStrangerInfo(uin);
}

CBuddyList* CQQClient::GetBuddyList() {
    return m_pCore->Buddies();
}

CGroupList* CQQClient::GetGroupList() {
    return m_pCore->Groups();
}

CMessageList* CQQClient::GetMessageList() {
    return m_pCore->Messages();
}

CBuddyInfo* CQQClient::GetUserInfo() {
    return m_pCore->Self();
}

void CQQClient::ApplySettings(const kelvane::qqclient::ClientSettings& settings) {
    m_pCore->ApplySettings(settings);
}

std::string FormatTime(long t) {
    const std::time_t value = static_cast<std::time_t>(t);
    std::tm local{};
    // localtime_r fills the caller's own buffer instead of a shared static one.
    if (!localtime_r(&value, &local)) return {};
    char text[32];
    // A four-digit year needs 19 characters plus the terminator. If the text did not fit, strftime
    // would return 0 and the result would be empty.
    const std::size_t n = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, n);
}
