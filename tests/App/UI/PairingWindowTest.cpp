/*
 * Checks the pairing window by handing it bridge states and reading its labels, and by comparing
 * the actions it sends when opened and closed. The QR test writes the images to files and has a
 * separate program read them, so the link is confirmed by a decoder that shares no code with the
 * drawing. States are passed in directly with `showState`; no bridge runs behind the window.
 */
#include "App/UI/PairingWindow.h"

#include "App/UI/FakeActions.h"
#include "App/UI/QrCode.h"
#include "App/UI/QtApp.h"
#include "DeckModel/PairingLink.h"
#include "Support/RunProgram.h"
#include "Support/TempHome.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::ui;
using quorvane::testing::FakeActions;

namespace {

// What zbarimg reads from the image file: its data alone, or the empty text.
std::string decode(const std::filesystem::path& image) {
    // Turns all symbologies off and then QR codes on, so nothing else in the image can be reported
    // as a result.
    std::string out = quorvane::testing::runProgram({"zbarimg", "--quiet", "--raw", "-Sdisable",
                                                     "-Sqrcode.enable", image.string()})
                          .output;
    // The program ends its output with a newline that is not part of the code. Only one is
    // removed, so the comparison with the link stays exact.
    if (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// Sets the listener to ready, so a state differs only in its pairing unless the test changes the
// listener too.
BridgeState pairing(PairingState state) {
    BridgeState s;
    s.listenerState = ListenerState::ready();
    s.pairing = std::move(state);
    return s;
}

} // namespace

TEST(QrCodeTest, TheImageDecodesToExactlyThePairingLink) {
    quorvane::testing::qtApp();
    // The shell's exit status tells whether the decoder can be found. Without it the whole test is
    // skipped, the size checks included.
    if (std::system("command -v zbarimg >/dev/null") != 0) {
        GTEST_SKIP() << "zbarimg is not installed";
    }
    quorvane::testing::TempHome home;
    PairingLink pairingLink{.host = "fe80::1%en0",
                            .port = 47101,
                            .code = "0123456789abcdef0123456789abcdef",
                            .macID = "3F2504E0-4F89-11D3-9A0C-0305E82C3301",
                            .fingerprint = "x4WmWQ0VvEz0t6UjJrp7Rr_Ka-Vw8hHbkCk4qy5pN2E"};
    const std::string link = pairingLink.url();
    auto image = qrCodeImage(link);
    ASSERT_TRUE(image.has_value());
    // Ten pixels a module, and a square of whole modules with the quiet zone.
    EXPECT_EQ(image->width(), image->height());
    EXPECT_EQ(image->width() % 10, 0);
    EXPECT_EQ(image->pixelColor(0, 0), QColor(Qt::white));
    // The quiet zone is 4 modules of 10 pixels, so pixel 40, counted from 0, is the first one
    // inside the code.
    EXPECT_EQ(image->pixelColor(40, 40), QColor(Qt::black)); // the finder's corner
    auto file = home.path() / "code.png";
    ASSERT_TRUE(image->save(QString::fromStdString(file.string())));
    EXPECT_EQ(decode(file), link);

    // What the window shows is drawn at 220 × 220 without smoothing and still decodes.
    FakeActions fake;
    PairingWindow window(fake.actions());
    window.showState(pairing(PairingState::waiting(link)));
    // Takes the pixmap that the label holds, so the window need not be shown on a screen.
    auto shown = window.code()->pixmap().toImage();
    EXPECT_EQ(shown.size(), QSize(220, 220));
    auto shownFile = home.path() / "shown.png";
    ASSERT_TRUE(shown.save(QString::fromStdString(shownFile.string())));
    EXPECT_EQ(decode(shownFile), link);
    // 8000 bytes are more than the largest QR code can hold, so there is no image.
    EXPECT_FALSE(qrCodeImage(std::string(8000, 'x')).has_value());
}

TEST(PairingWindowTest, ContentFollowsThePairingState) {
    quorvane::testing::qtApp();
    FakeActions fake;
    PairingWindow window(fake.actions());
    struct Case {
        std::string name;
        BridgeState state;
        bool code;
        std::string message;
        std::string note;
        bool progress;
    };
    // While connecting, the message depends on the listener as well, so the same pairing state is
    // tried with a ready, a starting and a retrying listener.
    auto connecting = pairing(PairingState::connecting());
    auto connectingStarting = connecting;
    connectingStarting.listenerState = ListenerState::starting();
    auto connectingRetry = connecting;
    // The 3 is the number of seconds that reappears in "Retrying in 3s."
    connectingRetry.listenerState = ListenerState::retrying(3, false);
    const std::vector<Case> cases{
        {"waiting", pairing(PairingState::waiting("quorvane://pair?code=1")), true,
         "Scan this with the Quorvane app, or your phone's camera.",
         "It works once, for 10 minutes. The phone needs to be on the same network as this "
         "computer.",
         false},
        {"paired", pairing(PairingState::paired("Pixel")), false, "Pixel is paired.", "", false},
        {"idle", pairing(PairingState::idle()), false, "", "", true},
        {"connecting, ready", connecting, false, "Connecting\u2026", "", false},
        {"connecting, starting", connectingStarting, false, "Starting the phone connection\u2026",
         "", false},
        {"connecting, retrying", connectingRetry, false,
         "Can\u2019t listen for phones. Retrying in 3s.", "", false},
        {"no network", pairing(PairingState::noNetwork()), false,
         "This computer isn't on Wi-Fi or Ethernet, so a phone can't reach it.", "", false},
    };
    // One window goes through all the states in turn, so each case also shows that what the state
    // before it displayed has gone.
    for (const auto& c : cases) {
        window.showState(c.state);
        // The window is never opened here, so isVisible would be false for its children
        // throughout; isHidden tells whether the part itself was hidden.
        EXPECT_EQ(!window.code()->isHidden(), c.code) << c.name;
        // A hidden label counts as empty, whatever text it may still hold.
        EXPECT_EQ(window.message()->isHidden() ? "" : window.message()->text().toStdString(),
                  c.message)
            << c.name;
        EXPECT_EQ(window.note()->isHidden() ? "" : window.note()->text().toStdString(), c.note)
            << c.name;
        EXPECT_EQ(window.showsProgress(), c.progress) << c.name;
        EXPECT_EQ(!window.symbol()->isHidden(), c.name == "paired") << c.name;
    }
}

TEST(PairingWindowTest, EveryOpeningStartsPairingAndClosingStopsIt) {
    quorvane::testing::qtApp();
    FakeActions fake;
    PairingWindow window(fake.actions());
    window.open();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle().toStdString(), "Pair a Phone");
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Opening a window that is already open starts pairing again, without a stop in between; this
    // is the second "startPairing" in the list below.
    window.open();
    window.move(40, 60);
    window.close();
    EXPECT_FALSE(window.isVisible());
    window.open();
    EXPECT_EQ(window.pos(), QPoint(40, 60)) << "opened again where it was left, not centred";
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"startPairing", "startPairing", "stopPairing",
                                                    "startPairing"}));
}

TEST(PairingWindowTest, StaysCentredAsItsContentChangesAndItsTextsTakeTheColumn) {
    quorvane::testing::qtApp();
    FakeActions fake;
    PairingWindow window(fake.actions());
    QPoint middle = QApplication::primaryScreen()->availableGeometry().center();
    // Measures the window anew at each call, frame included, as the horizontal plus the vertical
    // distance from the screen's middle. The checks allow 2 pixels because centres are rounded to
    // whole pixels.
    auto offCentre = [&] { return (window.frameGeometry().center() - middle).manhattanLength(); };
    // It opens while pairing starts, then shows the code, then the phone that paired.
    window.open();
    EXPECT_LE(offCentre(), 2);
    const BridgeState states[] = {
        pairing(PairingState::waiting(
            "quorvane://pair?host=192.168.1.20&port=47101&code=ABCDEFGH&id=x&fp=abc")),
        pairing(PairingState::paired("Pixel Probe")),
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.pairing.text);
        int before = window.height();
        window.showState(state);
        // Lets pending layout and resize events run before the new size is measured.
        QApplication::processEvents();
        // The height has to change, or the check of the centre after it would prove nothing.
        EXPECT_NE(window.height(), before);
        EXPECT_LE(offCentre(), 2);
        EXPECT_EQ(window.message()->width(), 320);
    }
    EXPECT_EQ(window.note()->width(), 320);
    // "Pixel Probe is paired." fits on one line.
    EXPECT_LE(window.message()->fontMetrics().horizontalAdvance(window.message()->text()),
              window.message()->width());
}
