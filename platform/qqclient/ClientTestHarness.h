// Shared pieces of the CQQClient tests: a recorder standing in for the
// host's main window, the peer's base fixture, and a client-plus-peer
// harness on loopback.
#pragma once

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "OneBotSim.h"
#include "log/Logger.h"
#include "qqclient/QQClient.h"

namespace qqclient_test {

using kelvane::qqclient::ClientSettings;

struct Note {
    unsigned int n = 0;  // the message number, a ClientNotification
    WPARAM w = 0;
    LPARAM l = 0;
    std::string text;  // kBuddyNickNameChanged: the nickname, copied while the event is handled
};

// Stands in for the host's main window: records every notification.
class CRecorder : public QObject {
public:
    std::vector<Note> notes;

    bool event(QEvent* e) override {
        if (e->type() != kClientEventType) return QObject::event(e);
        const auto* ce = static_cast<CClientEvent*>(e);
        Note note{ce->message(), ce->wParam(), ce->lParam(), {}};
        if (note.n == kBuddyNickNameChanged && note.l) note.text = reinterpret_cast<const char*>(note.l);
        notes.push_back(note);
        return true;
    }
    int Count(ClientNotification n) const {
        return static_cast<int>(
            std::count_if(notes.begin(), notes.end(), [n](const Note& x) { return x.n == n; }));
    }
    const Note* Last(ClientNotification n) const {
        for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
            if (it->n == n) return &*it;
        }
        return nullptr;
    }
    bool Has(ClientNotification n, WPARAM w, LPARAM l) const {
        return std::any_of(notes.begin(), notes.end(),
                           [&](const Note& x) { return x.n == n && x.w == w && x.l == l; });
    }
};

// How often `text` occurs in the program log so far.
inline std::size_t LogCount(const std::string& text) {
    std::ifstream in(CLogger::Instance().FilePath(), std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    return QTest::qWaitFor(done, ms);
}

inline SimMember Member(qint64 id, const char* nickname) {
    SimMember m;
    m.userId = id;
    m.nickname = QString::fromUtf8(nickname);
    return m;
}

inline SimFixture BaseFixture() {
    SimFixture f;
    f.selfId = 10000;
    f.nickname = QStringLiteral("机器人");
    f.token = QStringLiteral("secret");
    f.heartbeatIntervalMs = 0;
    f.categories = {{1, QStringLiteral("朋友")}, {2, QStringLiteral("同事")}};
    f.friends = {{10001, QStringLiteral("张三"), QString(), 1},
                 {10002, QStringLiteral("李四"), QStringLiteral("老李"), 1},
                 {10003, QStringLiteral("王五"), QString(), 2}};
    SimGroup one;
    one.groupId = 20001;
    one.name = QStringLiteral("一群");
    one.members = {Member(10001, "张三"), Member(10004, "赵六")};
    SimGroup two;
    two.groupId = 20002;
    two.name = QStringLiteral("二群");
    two.members = {Member(10003, "王五")};
    f.groups = {one, two};
    f.strangers = {{30001, QStringLiteral("路人")}};
    return f;
}

// One client, one peer, one recorder.
struct Harness {
    CRecorder rec;
    std::unique_ptr<COneBotSim> sim;
    std::unique_ptr<CQQClient> client;
    ClientSettings settings;

    explicit Harness(const SimFixture& fixture,
                     const std::function<void(ClientSettings&)>& tune = nullptr) {
        sim = std::make_unique<COneBotSim>(fixture);
        EXPECT_TRUE(sim->listen());
        client = std::make_unique<CQQClient>();
        EXPECT_TRUE(client->Init());
        settings.url = sim->url().toString().toStdString();
        settings.connectTimeoutMs = 3000;
        settings.requestTimeoutMs = 3000;
        settings.sendIntervalMs = 0;
        settings.refreshPeriodS = 0;
        settings.reconnectMinMs = 50;
        settings.reconnectMaxMs = 200;
        if (tune) tune(settings);
        client->ApplySettings(settings);
        client->SetCallBackWnd(&rec);
    }
    ~Harness() {
        client->UnInit();
        client.reset();
    }

    // Logs in and returns the result code, or -1 when none came.
    int Login(const std::u16string& account = u"10000",
              const std::u16string& password = u"secret") {
        const int before = rec.Count(kLoginResult);
        client->SetQQUser(account, password);
        client->SetLoginStatus(QQ_STATUS_ONLINE);
        client->Login();
        if (!WaitFor([&] { return rec.Count(kLoginResult) > before; })) return -1;
        return static_cast<int>(rec.Last(kLoginResult)->l);
    }
    // Logs in and waits for the lists.
    bool LoginFully() {
        return Login() == 0 && WaitFor([&] { return rec.Count(kGroupListLoaded) > 0; });
    }

    // The host's 50 ms tick: asks for "online" while the client is offline.
    std::unique_ptr<QTimer> StartTick() {
        auto tick = std::make_unique<QTimer>();
        QObject::connect(tick.get(), &QTimer::timeout, [this] {
            if (client->IsOffline()) client->ChangeStatus(QQ_STATUS_ONLINE);
        });
        tick->start(5);
        return tick;
    }
};

// The host's reading of a message: text items as they are, faces as [FaceId=n].
inline std::string Flatten(const CMessageBase* message) {
    std::string text;
    for (const auto& item : message->contentItems) {
        if (!item) continue;
        if (item->itemKind == CONTENT_TYPE_TEXT) text += item->GetTextContent();
        if (item->itemKind == CONTENT_TYPE_FACE)
            text += "[FaceId=" + std::to_string(item->faceNumber) + "]";
    }
    return text;
}

}  // namespace qqclient_test
