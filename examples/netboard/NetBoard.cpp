// A score board fetched without blocking, and the game's state served to a browser.
//
// The board comes from a URL (the first argument; by default this program's own server, which
// also serves a small score table), fetched in the background: the window keeps drawing while it
// waits, and R fetches it again. The game's state (frames drawn, clicks, the last fetch) is served
// on http://127.0.0.1:8790/ (the second argument changes the port; when it is taken, the log says
// which one serves): open it in a browser, or ask curl for /state. Clicks count; Escape quits.
// A web page cannot serve: there the board is all it shows, from the URL it is given.

#include <pipspire/AbstractMainClass.h>
#include <pipspire/CoreUtils.h>
#include <pipspire/Engine.h>
#include <pipspire/EngineError.h>
#include <pipspire/KeyboardManager.h>
#include <pipspire/Network.h>
#include <pipspire/Scene2D.h>
#include <pipspire/Utils.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

const CoreUtils::BasicVector<4, unsigned char> BACKGROUND(16, 24, 40, 255);
const CoreUtils::BasicVector<4, unsigned char> RED(240, 90, 80, 255);

const char* PAGE = R"(<!doctype html><meta charset="utf-8"><title>netboard</title>
<h1>netboard</h1><pre id="state">...</pre>
<script>
async function poll() {
  try { document.getElementById("state").textContent = await (await fetch("/state")).text(); }
  catch (e) { document.getElementById("state").textContent = "the game has ended"; return; }
  setTimeout(poll, 500);
}
poll();
</script>
)";

const char* SCORES = "ann 1200\nbo 980\ncyd 455\n";

// What the server's threads may read: a copy the game refreshes each frame, under its own lock.
// The server never touches the game object itself.
class SharedState {
public:
    void set(std::string text) {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_text = std::move(text);
    }
    std::string get() const {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_text;
    }

private:
    mutable std::mutex m_lock;
    std::string m_text = "{}";
};

class NetBoard : public AbstractMainClass {
public:
    NetBoard(const std::vector<std::string>& args, const AppSetupInfos& infos)
        : AbstractMainClass(args.at(0).c_str(), infos), m_port(args.size() > 2 ? std::stoi(args[2]) : 8790),
          m_scoresUrl(args.size() > 1 ? args[1] : "") {}

    void init() override {
        // Runs on the server's threads: it reads only the shared copy and constant texts.
        auto handler = [state = m_shared](const HTTPRequest& request) -> HTTPResponse {
            if (request.method != "GET" && request.method != "HEAD")
                return {405, "text/plain", "only GET\n"};
            if (request.path == "/")
                return {200, "text/html; charset=utf-8", PAGE};
            if (request.path == "/state")
                return {200, "application/json", state->get()};
            if (request.path == "/scores")
                return {200, "text/plain; charset=utf-8", SCORES};
            return {404, "text/plain", "no such page\n"};
        };
        m_server = startServer(handler);
        if (m_server) {
            m_port = m_server->getPort();
            Utils::print("netboard: serving http://127.0.0.1:" + std::to_string(m_port) + "/\n");
            if (m_scoresUrl.empty())
                m_scoresUrl = "http://127.0.0.1:" + std::to_string(m_port) + "/scores";
        }
        if (m_scoresUrl.empty()) {
            m_board = "no server here: give the scores URL as the first argument";
            return;
        }
        fetchScores();
    }
    void deinit() override {
        // Dropping the handle cancels a fetch still waiting; the server stops serving.
        m_fetch.reset();
        m_server.reset();
        Utils::print("netboard: deinit\n");
    }

    bool update() override {
        ++m_frame;
        m_shared->set("{\"frames\": " + std::to_string(m_frame) +
                      ", \"clicks\": " + std::to_string(m_clicks) + ", \"scores\": \"" + m_status + "\"}\n");
        return true;
    }

    void render() override {
        Engine* engine = Engine::instance();
        Scene2D* scene = engine->getScene2DMgr();
        engine->startRender();
        engine->clearScreen(BACKGROUND);
        scene->drawText(nullptr, "Scores", {60, 40}, 64.0f, CoreUtils::colorWhite, false, false, false, -1);
        scene->drawText(nullptr, m_board.c_str(), {60, 140}, 40.0f, m_failed ? RED : CoreUtils::colorYellow,
                        false, false, false, -1);
        // Moves every frame, so a frozen frame loop shows at once.
        const double angle = static_cast<double>(m_frame) * 0.05;
        const int x = 1200 + static_cast<int>(120 * std::cos(angle)),
                  y = 300 + static_cast<int>(120 * std::sin(angle));
        scene->drawRectangle({x - 20, y - 20}, {x + 20, y + 20}, CoreUtils::colorWhite, true);
        const std::string footer =
            "clicks " + std::to_string(m_clicks) + "   R: fetch again   Esc: quit" +
            (m_server ? "   state on http://127.0.0.1:" + std::to_string(m_port) + "/" : std::string());
        scene->drawText(nullptr, footer.c_str(), {60, 820}, 28.0f, CoreUtils::colorGrey, false, false, false,
                        -1);
    }

    void onPointerPressed(int, int, int) override { ++m_clicks; }
    void onKeyPressed(int key) override {
        if ((key == 'r' || key == 'R') && !m_scoresUrl.empty())
            fetchScores();
        if (key == KeyboardManager::KEY_ESCAPE)
            quit();
    }

private:
    // The state's server on the chosen port, or on any free one when another program has it; none
    // where no server can run (a web page, where the log says why): the board is fetched all the same.
    std::unique_ptr<Server> startServer(const Server::RequestHandler& handler) const {
        for (const int port : {m_port, 0}) {
            try {
                return std::unique_ptr<Server>(
                    Network().createServer(handler, port, 4, false, 10000, "127.0.0.1"));
            } catch (const EngineError&) {
            }
        }
        return nullptr;
    }

    void fetchScores() {
        m_board = "loading " + m_scoresUrl + " ...";
        m_status = "loading";
        m_failed = false;
        FetchOptions options;
        options.timeoutMs = 10000;
        // The callback runs on the main thread at the start of a frame: it may touch the game freely.
        m_fetch = Network().fetchPage(
            m_scoresUrl,
            [this](const FetchResult& result) {
                m_failed = !result.ok;
                m_board = result.ok ? result.body : result.error;
                m_status = result.ok ? "arrived" : "failed";
                Utils::print("netboard: scores " + m_status + " (" + std::to_string(result.body.size()) +
                             " bytes)\n");
            },
            options);
    }

    int m_port;
    std::string m_scoresUrl;
    std::shared_ptr<SharedState> m_shared = std::make_shared<SharedState>();
    std::unique_ptr<Server> m_server;
    std::unique_ptr<PageFetch> m_fetch;
    std::string m_board;
    std::string m_status;
    bool m_failed = false;
    long m_frame = 0;
    int m_clicks = 0;
};

} // namespace

AbstractMainClass* createAbstractMainClass(const std::vector<std::string>& args) {
    AppSetupInfos infos;
    infos.windowTitle = "netboard";
    infos.windowSize = {800, 450};
    infos.useVirtualScreen = true;
    infos.virtualScreenSize = {1600, 900};
    return new NetBoard(args, infos);
}
