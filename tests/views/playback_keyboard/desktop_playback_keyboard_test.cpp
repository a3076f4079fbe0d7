#include "views/playback_keyboard/desktop_playback_keyboard.h"

#include <QApplication>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <memory>

namespace lumavoce {
namespace {

// A window with a line edit, a search field, an editable text, a read-only browser and a button.
struct KeyboardWindow {
    KeyboardWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        line = new QLineEdit(&window);
        search = new QLineEdit(&window);
        search->setClearButtonEnabled(true);
        search->setPlaceholderText(QStringLiteral("Search"));
        editable = new QTextEdit(&window);
        browser = new QTextBrowser(&window);
        browser->setPlainText(QStringLiteral("Read-only reader text."));
        button = new QPushButton(QStringLiteral("Button"), &window);
        for (QWidget* widget : std::initializer_list<QWidget*>{line, search, editable, browser, button})
            layout->addWidget(widget);
        window.resize(400, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        keyboard.setEnabled(true);
        keyboard.setToggle([this] {
            ++toggles;
            order << QStringLiteral("toggle");
        });
        keyboard.attach(&window);
        hub.subscribe(DesktopNotifications::playbackKeyboardIntent, &observer, [this](const DesktopNotification& note) {
            order << QStringLiteral("intent");
            sender = note.sender.data();
        });
    }

    // Sends a key press (and release) to the focused widget the way the platform would.
    bool press(QWidget* target, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = " ",
               bool autoRepeat = false, int key = Qt::Key_Space)
    {
        target->setFocus();
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text, autoRepeat);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text, autoRepeat);
        QApplication::sendEvent(target, &up);
        return down.isAccepted();
    }

    DesktopNotifications hub;
    QObject observer;
    QWidget window;
    QLineEdit* line = nullptr;
    QLineEdit* search = nullptr;
    QTextEdit* editable = nullptr;
    QTextBrowser* browser = nullptr;
    QPushButton* button = nullptr;
    DesktopPlaybackKeyboard keyboard{&hub};
    int toggles = 0;
    QStringList order;
    QObject* sender = nullptr;
};

struct KeyCase {
    const char* name;
    std::function<void(KeyboardWindow&)> act;
    int toggles;
};

void PrintTo(const KeyCase& item, std::ostream* out)
{
    *out << item.name;
}

class DesktopPlaybackKeyboardTest : public ::testing::TestWithParam<KeyCase> { };

TEST_P(DesktopPlaybackKeyboardTest, TogglesOnlyWhenTheSpaceBarIsMeantForPlayback)
{
    KeyboardWindow fixture;
    GetParam().act(fixture);
    EXPECT_EQ(fixture.toggles, GetParam().toggles);
}

const KeyCase keyCases[] = {
    {"held space toggles once",
     [](KeyboardWindow& w) {
         w.press(w.button);
         w.press(w.button, Qt::NoModifier, " ", true);
         w.press(w.button, Qt::NoModifier, " ", true);
     },
     1},
    {"shift space passes", [](KeyboardWindow& w) { w.press(w.button, Qt::ShiftModifier); }, 0},
    {"control space passes", [](KeyboardWindow& w) { w.press(w.button, Qt::ControlModifier); }, 0},
    {"alt space passes", [](KeyboardWindow& w) { w.press(w.button, Qt::AltModifier); }, 0},
    {"meta space passes", [](KeyboardWindow& w) { w.press(w.button, Qt::MetaModifier); }, 0},
    {"keypad space toggles", [](KeyboardWindow& w) { w.press(w.button, Qt::KeypadModifier); }, 1},
    {"space types in the line",
     [](KeyboardWindow& w) {
         w.press(w.line);
         EXPECT_EQ(w.line->text(), QStringLiteral(" "));
     },
     0},
    {"space types in the search field", [](KeyboardWindow& w) { w.press(w.search); }, 0},
    {"space types in the editable text",
     [](KeyboardWindow& w) {
         w.press(w.editable);
         EXPECT_EQ(w.editable->toPlainText(), QStringLiteral(" "));
     },
     0},
    {"read-only browser toggles", [](KeyboardWindow& w) { w.press(w.browser); }, 1},
    {"read-only browser with a preedit passes",
     [](KeyboardWindow& w) {
         w.browser->setFocus();
         QInputMethodEvent composing(QStringLiteral("ka"), {});
         QApplication::sendEvent(w.browser, &composing);
         w.press(w.browser);
         QInputMethodEvent done;
         done.setCommitString(QStringLiteral("か"));
         QApplication::sendEvent(w.browser, &done);
         w.press(w.browser);
     },
     1},
    {"focused button toggles and is not clicked",
     [](KeyboardWindow& w) {
         QSignalSpy clicked(w.button, &QPushButton::clicked);
         EXPECT_TRUE(w.press(w.button));
         EXPECT_EQ(clicked.count(), 0);
     },
     1},
    {"modal dialog passes",
     [](KeyboardWindow& w) {
         QDialog dialog;
         dialog.setModal(true);
         dialog.show();
         w.press(w.button);
     },
     0},
    {"window-modal sheet passes",
     [](KeyboardWindow& w) {
         auto* sheet = new QDialog(&w.window);
         sheet->setWindowModality(Qt::WindowModal);
         sheet->show();
         QApplication::setActiveWindow(&w.window);
         w.press(w.button);
         delete sheet;
     },
     0},
    {"another active window passes",
     [](KeyboardWindow& w) {
         QWidget other;
         other.show();
         QApplication::setActiveWindow(&other);
         w.press(w.button);
     },
     0},
    {"disabled passes",
     [](KeyboardWindow& w) {
         w.keyboard.setEnabled(false);
         w.press(w.button);
     },
     0},
    {"no toggle passes",
     [](KeyboardWindow& w) {
         w.keyboard.setToggle({});
         w.press(w.button);
     },
     0},
    {"a no-break space passes", [](KeyboardWindow& w) { w.press(w.button, Qt::NoModifier, QStringLiteral("\u00a0")); },
     0},
    {"detached passes",
     [](KeyboardWindow& w) {
         w.keyboard.detach();
         w.press(w.button);
     },
     0},
};

INSTANTIATE_TEST_SUITE_P(Presses, DesktopPlaybackKeyboardTest, ::testing::ValuesIn(keyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(DesktopPlaybackKeyboardOrderTest, PostsTheIntentWithTheWindowBeforeToggling)
{
    KeyboardWindow fixture;
    fixture.press(fixture.button);
    EXPECT_EQ(fixture.order, (QStringList{"intent", "toggle"}));
    EXPECT_EQ(fixture.sender, &fixture.window);
}

TEST(DesktopPlaybackKeyboardOrderTest, LeavesTheApplicationWhenDestroyed)
{
    KeyboardWindow fixture;
    fixture.keyboard.detach();
    int toggles = 0;
    {
        DesktopPlaybackKeyboard scoped(&fixture.hub);
        scoped.setEnabled(true);
        scoped.setToggle([&] { ++toggles; });
        scoped.attach(&fixture.window);
        fixture.press(fixture.button);
    }
    fixture.press(fixture.button);
    EXPECT_EQ(toggles, 1);
}

} // namespace
} // namespace lumavoce
