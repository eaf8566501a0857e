// The engine's two widgets: three text fields (a name, a password shown as stars, digits only)
// and a message box that greets the name for three seconds when Enter is pressed. Run it from the
// folder that holds the default font. Every change is written to the log (a password only by its
// length), so it can be driven and watched from outside.
// Keys: Tab or a click picks a field, Enter shows the message, Escape empties the field (and quits
// when it is empty already), Alt+F4 quits too.

#include <pipspire/AbstractMainClass.h>
#include <pipspire/CoreUtils.h>
#include <pipspire/EditText.h>
#include <pipspire/Engine.h>
#include <pipspire/MessageDialog.h>
#include <pipspire/Scene2D.h>
#include <pipspire/Utils.h>

#include <array>
#include <sstream>
#include <string>

namespace {

using Colour = CoreUtils::BasicVector<4, unsigned char>;
using Int2 = CoreUtils::BasicVector<2, int>;

constexpr int KEY_TAB = 9;
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESCAPE = 27;
constexpr float TEXT_SIZE = 32.0f;
constexpr int FIELD_X = 420;
constexpr int FIELD_WIDTH = 480;
constexpr int FIELD_HEIGHT = 48;
constexpr Colour BACKGROUND{30, 30, 30, 255};
constexpr Colour ACTIVE{255, 255, 0, 255};
constexpr Colour INACTIVE{160, 160, 160, 255};

struct Row {
    const char* label;
    int top;
    EditText field;
};

class Widgets : public AbstractMainClass {
public:
    using AbstractMainClass::AbstractMainClass;

    void init() override {
        focus(0);
        Utils::print("widgets: init\n");
    }
    void deinit() override { Utils::print("widgets: deinit\n"); }

    bool update() override { return true; }

    void render() override {
        Engine* engine = Engine::instance();
        Scene2D* scene = engine->getScene2DMgr();
        engine->startRender();
        engine->clearScreen(BACKGROUND);
        scene->drawText(nullptr, "widgets", {0, 40}, 64.0f, CoreUtils::colorWhite, true, false, false, -1);
        for (size_t i = 0; i < m_rows.size(); ++i) {
            Row& row = m_rows[i];
            const Colour& frame = i == m_focus ? ACTIVE : INACTIVE;
            scene->drawText(nullptr, row.label, {120, row.top}, TEXT_SIZE, frame, false, false, false, -1);
            scene->drawRectangle({FIELD_X - 12, row.top - 8},
                                 {FIELD_X + FIELD_WIDTH, row.top + FIELD_HEIGHT - 8}, frame, false);
            row.field.draw(TEXT_SIZE);
        }
        scene->drawText(nullptr, "Tab: next field   Enter: greet   Esc: clear, then quit", {24, 560}, 24.0f,
                        CoreUtils::colorGrey, false, false, false, -1);
        m_dialog.draw(false);
    }

    void onKeyPressed(int key) override {
        if (key == KEY_TAB) {
            focus((m_focus + 1) % m_rows.size());
        } else if (key == KEY_ENTER) {
            greet();
        } else if (key == KEY_ESCAPE && m_rows[m_focus].field.getText().empty()) {
            quit();
        } else if (key == KEY_ESCAPE) {
            m_rows[m_focus].field.eraseText();
            logField(m_focus);
        } else if (key >= 0 && key <= 255) {
            // Codes above 255 are function keys and modifiers, which a field has no use for.
            m_rows[m_focus].field.injectKeyEvent(static_cast<unsigned char>(key));
            logField(m_focus);
        }
    }

    void onPointerPressed(int, int x, int y) override {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const int top = m_rows[i].top - 8;
            if (x >= FIELD_X - 12 && x < FIELD_X + FIELD_WIDTH && y >= top && y < top + FIELD_HEIGHT)
                focus(i);
        }
    }

private:
    void focus(size_t index) {
        m_focus = index;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            m_rows[i].field.setActive(i == index);
            m_rows[i].field.setColour(i == index ? CoreUtils::colorWhite : INACTIVE);
        }
        log() << "focus " << m_rows[index].label;
    }

    void greet() {
        const std::string& name = m_rows[0].field.getText();
        const std::string message = "Welcome, " + (name.empty() ? std::string("stranger") : name);
        m_dialog.setMessage(message, 3);
        log() << "message: " << message;
    }

    void logField(size_t index) {
        const EditText& field = m_rows[index].field;
        Line line = log();
        line << "field " << m_rows[index].label << ": ";
        // A password never reaches the log, only how long it is.
        if (index == PASSWORD)
            line << field.getText().size() << " characters";
        else
            line << "\"" << field.getText() << "\"";
        line << " cursor " << field.getCursor();
    }

    // One log line per event, written when the statement ends.
    struct Line {
        std::ostringstream text;
        ~Line() {
            text << "\n";
            Utils::print(text.str().c_str());
        }
        template <typename T> Line& operator<<(const T& value) {
            text << value;
            return *this;
        }
    };
    static Line log() { return Line{}; }

    static constexpr size_t PASSWORD = 1;
    std::array<Row, 3> m_rows{{
        {"Name", 160, EditText(false, 16, {FIELD_X, 160}, false, false, "")},
        {"Password", 260, EditText(false, 12, {FIELD_X, 260}, true, false, "")},
        {"Digits", 360, EditText(false, 6, {FIELD_X, 360}, false, true, "")},
    }};
    size_t m_focus = 0;
    MessageDialog m_dialog;
};

} // namespace

AbstractMainClass* createAbstractMainClass(const std::vector<std::string>& args) {
    AppSetupInfos infos;
    infos.windowTitle = "widgets";
    infos.windowSize = {1088, 612};
    infos.useVirtualScreen = true;
    infos.virtualScreenSize = {1088, 612};
    return new Widgets(args.at(0).c_str(), infos);
}
