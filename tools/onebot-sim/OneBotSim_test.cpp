#include "OneBotSim.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QtWebSockets/QWebSocket>

namespace {

TEST(OneBotSim, AnswersLoginInfo) {
    SimFixture f;
    f.token = QStringLiteral("secret");
    COneBotSim sim(f);
    ASSERT_TRUE(sim.listen());
    QWebSocket ws;
    QSignalSpy frames(&ws, &QWebSocket::textMessageReceived);
    QNetworkRequest req(sim.url());
    req.setRawHeader("Authorization", "Bearer secret");
    ws.open(req);
    ASSERT_TRUE(frames.wait(5000));  // lifecycle
    ws.sendTextMessage(QStringLiteral(R"({"action":"get_login_info","echo":7})"));
    ASSERT_TRUE(frames.wait(5000));
    const QJsonObject r = QJsonDocument::fromJson(frames.last().at(0).toString().toUtf8()).object();
    EXPECT_EQ(r.value("status").toString(), "ok");
    EXPECT_EQ(r.value("echo").toInt(), 7);
    EXPECT_EQ(r.value("data").toObject().value("user_id").toInteger(), 10000);
}

}  // namespace
