// Throughput of the messaging client against the loopback test peer, both in
// this process on one event loop (so the peer's cost of building and sending
// events is inside the inbound figure).
//
//   Inbound/Loopback   friend messages injected at the peer, received, parsed,
//                      stored, notified and taken out as the host does
//   Inbound/LoopbackPrebuilt  the same, the peer sending one pre-built frame
//   Inbound/ParseStore the client's share alone: frame parse + store, no socket
//   Reference/QJsonParse  Qt's JSON parser on the same frame (the floor)
//   Outbound/Queue     SendMineMsg calls queued (interval long: nothing leaves)
//   Outbound/Delivered SendMineMsg with no interval, until the peer has them
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <cstdio>

#include "OneBotSim.h"
#include "qqclient/FrameParser.h"
#include "qqclient/MessageList.h"
#include "qqclient/QQClient.h"

namespace {

using kelvane::qqclient::ClientSettings;

// Takes every buddy message out of the store, as the host's handler does.
class CDrain : public QObject {
public:
    explicit CDrain(CQQClient* client) : m_pClient(client) {}
    long long received = 0;

    bool event(QEvent* e) override {
        if (e->type() != kClientEventType) return QObject::event(e);
        const auto* ce = static_cast<CClientEvent*>(e);
        if (ce->message() == WM_USER + 106) {
            CMessageList* list = m_pClient->GetMessageList();
            if (CMessageSender* s = list->GetMsgSender(QQ_MSG_TYPE_BUDDY, ce->wParam())) {
                if (CBuddyMessage* m =
                        s->GetBuddyMsgById(static_cast<unsigned int>(ce->lParam()))) {
                    benchmark::DoNotOptimize(m->contentItems.size());
                    s->DelMsgById(m->msgId);
                }
                if (s->GetMsgCount() <= 0) list->DelMsgSender(QQ_MSG_TYPE_BUDDY, ce->wParam());
            }
            ++received;
        }
        return true;
    }

private:
    CQQClient* m_pClient;
};

// Runs the event loop until `done` holds or `ms` pass. Unlike QTest's
// waiting it never sleeps between rounds, so it does not cap the rate.
template <typename F>
bool RunUntil(F done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

struct Loopback {
    SimFixture fixture;
    std::unique_ptr<COneBotSim> sim;
    std::unique_ptr<CQQClient> client;
    std::unique_ptr<CDrain> drain;
    bool ok = false;

    explicit Loopback(int sendIntervalMs) {
        fixture.selfId = 10000;
        fixture.heartbeatIntervalMs = 0;
        fixture.friends = {{10001, QStringLiteral("张三"), QString(), 0}};
        sim = std::make_unique<COneBotSim>(fixture);
        if (!sim->listen()) return;
        client = std::make_unique<CQQClient>();
        client->Init();
        ClientSettings settings;
        settings.url = sim->url().toString().toStdString();
        settings.sendIntervalMs = sendIntervalMs;
        settings.refreshPeriodS = 0;
        client->ApplySettings(settings);
        drain = std::make_unique<CDrain>(client.get());
        client->SetCallBackWnd(drain.get());
        client->SetQQUser(u"10000", u"");
        client->Login();
        ok = RunUntil([this] { return client->GetUserInfo() != nullptr; }, 5000) &&
             RunUntil(
                 [this] { return sim->actionsNamed(QStringLiteral("get_group_list")).size() > 0; },
                 5000);
    }
    ~Loopback() {
        client->UnInit();
        client.reset();
    }
};

const QByteArray kFrame =
    R"({"time":1700000000,"self_id":10000,"post_type":"message","message_type":"private",)"
    R"("sub_type":"friend","message_id":1001,"user_id":10001,"message":[{"type":"text","data":)"
    R"({"text":"你好"}},{"type":"face","data":{"id":"14"}},{"type":"text","data":{"text":)"
    R"("请问营业时间是几点？"}}],"raw_message":"你好[CQ:face,id=14]请问营业时间是几点？","font":0,)"
    R"("sender":{"user_id":10001,"nickname":"张三","sex":"unknown","age":0}})";

void BM_InboundLoopback(benchmark::State& state) {
    Loopback loop(0);
    if (!loop.ok) return state.SkipWithError("login failed");
    const int batch = static_cast<int>(state.range(0));
    const QString text = QStringLiteral("你好[CQ:face,id=14]请问营业时间是几点？");
    for (auto _ : state) {
        const long long want = loop.drain->received + batch;
        for (int i = 0; i < batch; ++i) loop.sim->injectFriendMessage(10001, text);
        if (!RunUntil([&] { return loop.drain->received >= want; }, 30000)) {
            fprintf(stderr, "received %lld of %lld\n", loop.drain->received, want);
            return state.SkipWithError("events lost");
        }
        loop.sim->clearRecords();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_InboundLoopback)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with a frame built once: the peer's share drops to a socket write.
void BM_InboundLoopbackPrebuilt(benchmark::State& state) {
    Loopback loop(0);
    if (!loop.ok) return state.SkipWithError("login failed");
    const int batch = static_cast<int>(state.range(0));
    const QString frame = QString::fromUtf8(kFrame);
    for (auto _ : state) {
        const long long want = loop.drain->received + batch;
        for (int i = 0; i < batch; ++i) loop.sim->sendRawFrame(frame);
        if (!RunUntil([&] { return loop.drain->received >= want; }, 30000)) {
            return state.SkipWithError("events lost");
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_InboundLoopbackPrebuilt)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_InboundParseStore(benchmark::State& state) {
    using namespace kelvane::qqclient;
    CMessageList list;
    for (auto _ : state) {
        Frame frame = ParseFrame(kFrame);
        auto m = std::make_unique<CBuddyMessage>();
        for (const Segment& s : frame.event.segments) {
            auto item = std::make_unique<CContent>();
            item->itemKind = s.kind == Segment::Kind::kFace ? CONTENT_TYPE_FACE : CONTENT_TYPE_TEXT;
            item->faceNumber = s.faceId;
            item->SetTextContent(s.text);
            m->contentItems.push_back(std::move(item));
        }
        const unsigned int id = list.Add(QQ_MSG_TYPE_BUDDY, frame.event.userId, std::move(m));
        list.GetMsgSender(QQ_MSG_TYPE_BUDDY, frame.event.userId)->DelMsgById(id);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InboundParseStore);

void BM_ReferenceQJsonParse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(QJsonDocument::fromJson(kFrame).isObject());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReferenceQJsonParse);

void BM_OutboundQueue(benchmark::State& state) {
    Loopback loop(3600 * 1000);
    if (!loop.ok) return state.SkipWithError("login failed");
    const std::u16string text = u"您好，营业时间是早上九点到晚上九点。[FaceId=14]";
    for (auto _ : state) loop.client->SendMineMsg(QQ_MSG_TYPE_BUDDY, 10001, text);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutboundQueue);

void BM_OutboundDelivered(benchmark::State& state) {
    Loopback loop(0);
    if (!loop.ok) return state.SkipWithError("login failed");
    const int batch = static_cast<int>(state.range(0));
    const std::u16string text = u"您好，营业时间是早上九点到晚上九点。[FaceId=14]";
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) loop.client->SendMineMsg(QQ_MSG_TYPE_BUDDY, 10001, text);
        if (!RunUntil([&] { return loop.sim->sentMessages().size() >= batch; }, 30000)) {
            return state.SkipWithError("messages lost");
        }
        loop.sim->clearRecords();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_OutboundDelivered)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
