// The verification-code dialog: pictures of each format the client may
// deliver, and the code going back to the peer through a real client.
#include "VerifyCodeDlg.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "OneBotSim.h"
#include "qqclient/QQClient.h"

namespace {

// Returns the image as the bytes of a file in the given format, built in memory. The buffer writes
// straight into `bytes`.
QByteArray Encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// One colour without alpha, so whichever pixel is sampled later has the same expected value.
QImage Filled(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A 2 x 1 GIF: palette red and green, green marked transparent.
const QByteArray kGif = QByteArray::fromHex(
    "474946383961020001008001"
    "00ff000000ff00"
    "21f90401000001"  // graphic control: transparent colour 1
    "00"
    "2c000000000200010000"
    "020244010"
    "03b");

// The client is not initialised here, because these tests do not confirm a code. `relogins` counts
// how often the link's function ran.
class VerifyCodeDlgTest : public testing::Test {
protected:
    CQQClient client;
    int relogins = 0;
};

TEST_F(VerifyCodeDlgTest, PicturesOfEachFormatAreDrawnAtTheirPlace) {
    CVerifyCodeDlg dlg(client, [this] { ++relogins; });
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize size;
        QColor atOrigin;  // invalid: nothing drawn there
    };
    // The expected sizes all differ from the 60 x 60 picture loaded first, so a picture left over
    // from before would already fail the size check.
    const Case cases[] = {
        {"PNG", Encode(Filled(40, 20, Qt::red), "PNG"), QSize(40, 20), Qt::red},
        {"JPEG", Encode(Filled(30, 30, Qt::blue), "JPEG"), QSize(30, 30), Qt::blue},
        {"BMP", Encode(Filled(24, 12, Qt::green), "BMP"), QSize(24, 12), Qt::green},
        {"GIF", kGif, QSize(2, 1), Qt::red},
        {"not an image", QByteArray("definitely not a picture"), QSize(0, 0), QColor()},
    };
    for (const Case& c : cases) {
        // Each picture replaces the one before: the magenta one goes first.
        const QByteArray first = Encode(Filled(60, 60, Qt::magenta), "PNG");
        dlg.LoadVerifyPic(first.constData(), static_cast<std::size_t>(first.size()));
        dlg.LoadVerifyPic(c.bytes.constData(), static_cast<std::size_t>(c.bytes.size()));
        EXPECT_EQ(dlg.Picture().size(), c.size) << c.name;
        // grab() paints the widget into a pixmap without it being on screen, so paintEvent is
        // exercised although the dialog is not shown.
        const QImage shown = dlg.grab().toImage();
        const QColor pixel = shown.pixelColor(dlg.PictureOrigin());
        if (c.atOrigin.isValid()) {
            // The three channel differences are added and must stay below 30. JPEG is lossy, so
            // its blue may come back slightly changed; an exact comparison would be too strict for
            // it.
            EXPECT_LT(std::abs(pixel.red() - c.atOrigin.red()) + std::abs(pixel.green() - c.atOrigin.green()) +
                          std::abs(pixel.blue() - c.atOrigin.blue()),
                      30)
                << c.name << " " << pixel.name().toStdString();
        } else {
            EXPECT_NE(pixel, QColor(Qt::magenta)) << c.name << ": the old picture is gone";
        }
        // Nothing is drawn left of or above the origin.
        EXPECT_NE(shown.pixelColor(dlg.PictureOrigin() - QPoint(1, 1)), c.atOrigin) << c.name;
    }
    // The GIF's transparent colour leaves the background showing.
    dlg.LoadVerifyPic(kGif.constData(), static_cast<std::size_t>(kGif.size()));
    const QImage shown = dlg.grab().toImage();
    // The second pixel of the GIF is the one with the transparent colour. If transparency were
    // ignored, it would be painted green.
    EXPECT_NE(shown.pixelColor(dlg.PictureOrigin() + QPoint(1, 0)), QColor(Qt::green));
}

TEST_F(VerifyCodeDlgTest, LinkStartsTheLoginAgainAndEscapeOnlyHides) {
    CVerifyCodeDlg dlg(client, [this] { ++relogins; });
    dlg.show();
    auto* link = dlg.findChild<QPushButton*>("1004");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), QString::fromUtf8("看不清，换一张"));
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(relogins, 1);
    EXPECT_TRUE(dlg.isVisible()) << "the dialog stays while a new picture is fetched";
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    // Still 1 after Escape: closing this way must not start another login.
    EXPECT_EQ(relogins, 1);
}

// A client that gets a code request from the peer, and the dialog that
// answers it.
class VerifyCodeLoginTest : public testing::Test {
protected:
    // The simulator has to listen before its address can be put into the settings, and the
    // settings, receiver and account have to be in place before a test calls Login(). "AB12" is
    // the code the peer accepts.
    void SetUp() override {
        SimFixture fixture;
        fixture.selfId = 10000;
        fixture.token = QStringLiteral("secret");
        fixture.heartbeatIntervalMs = 0;
        fixture.verificationPending = true;
        fixture.verificationCode = QStringLiteral("AB12");
        sim = std::make_unique<COneBotSim>(fixture);
        ASSERT_TRUE(sim->listen());
        ASSERT_TRUE(client.Init());
        kelvane::qqclient::ClientSettings settings;
        settings.url = sim->url().toString().toStdString();
        client.ApplySettings(settings);
        client.SetCallBackWnd(&results);
        client.SetQQUser(u"10000", u"secret");
        client.SetLoginStatus(QQ_STATUS_ONLINE);
    }
    // Stops the client while the simulator and the receiver of its events still exist.
    void TearDown() override { client.UnInit(); }

    // The login results, in order.
    struct Results : QObject {
        std::vector<long> codes;
        // Client events are all taken as handled, but only login results are recorded. Other event
        // types go on to QObject.
        bool event(QEvent* e) override {
            if (e->type() != kClientEventType) return QObject::event(e);
            const auto* ce = static_cast<CClientEvent*>(e);
            if (ce->message() == kLoginResult) codes.push_back(static_cast<long>(ce->lParam()));
            return true;
        }
    } results;

    // Waits up to 5 seconds for the list to grow beyond its size on entry, then compares the
    // newest entry. A result delivered before the call would not count, so the tests call this
    // right after the action that causes it.
    bool NextResult(long code) {
        const std::size_t before = results.codes.size();
        return QTest::qWaitFor([&] { return results.codes.size() > before; }, 5000) &&
               results.codes.back() == code;
    }

    std::unique_ptr<COneBotSim> sim;
    // Declared last and therefore destroyed first, before the simulator and before `results`, to
    // which it was given a pointer.
    CQQClient client;
};

TEST_F(VerifyCodeLoginTest, CodesTypedGoToThePeerAndTheBoxKeepsThem) {
    // No relogin function is needed, since this test does not click the link.
    CVerifyCodeDlg dlg(client, nullptr);
    auto* edit = dlg.findChild<QLineEdit*>("1000");
    ASSERT_NE(edit, nullptr);
    client.Login();
    // In this test 3 means that a code is wanted, 4 that the code was refused and 0 that the login
    // succeeded.
    ASSERT_TRUE(NextResult(3));
    const void* data = nullptr;
    std::size_t size = 0;
    ASSERT_TRUE(client.GetVerifyCodePic(data, size));
    dlg.LoadVerifyPic(data, size);
    EXPECT_FALSE(dlg.Picture().isNull());
    dlg.show();

    // An empty box still sends (an empty code), and the peer refuses it.
    QTest::mouseClick(dlg.findChild<QPushButton*>("1"), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.VerifyCode(), "");
    ASSERT_TRUE(NextResult(4));

    // A refusal ends the attempt, so a new login has to reach the request for a code again before
    // the second try.
    client.Login();
    ASSERT_TRUE(NextResult(3));
    dlg.show();
    // Nothing was typed for the first try and the box is not cleared between tries, so it now
    // holds exactly these four characters.
    QTest::keyClicks(edit, "AB12");
    QTest::keyClick(edit, Qt::Key_Return);  // Enter confirms like the button
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.VerifyCode(), "AB12");
    ASSERT_TRUE(NextResult(0));
    EXPECT_EQ(edit->text(), QStringLiteral("AB12")) << "the box keeps the code";
    const auto sent = sim->actionsNamed(QStringLiteral("_set_verify_code"));
    // One action for each confirmation, two in all: the plain Login() calls in this test send no
    // code of their own.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].params.value("code").toString(), QString());
    EXPECT_EQ(sent[1].params.value("code").toString(), QStringLiteral("AB12"));
}

}  // namespace
