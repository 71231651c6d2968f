// Test helper for the end-to-end suite: owns the clipboard with several targets at once
// (xclip serves one), starts a real XDND drag of files, records how windows are shown, and
// witnesses the keys nobody grabbed.
//
//   e2e_helper clip [--text T] [--html H] [--png FILE] [--mime TYPE DATA]
//       takes the clipboard, prints "ready", serves it until killed or until it loses ownership.
//   e2e_helper drag [--free-at-end | --hang-at-end | --vanish-mid-drag] X Y FILE...
//       shows a 120 x 120 window at X,Y, prints "ready" once it is on the screen; a mouse press
//       in it starts the drag; prints "accepted <action>" whenever the target's answer changes,
//       "served <type>" whenever the target fetches the data, "dropped <action>" when the drag
//       ends, then exits after 5 s. With --free-at-end it exits at once, so its drag data is gone
//       as soon as the drop has been sent (as some sources do); with --hang-at-end it stays
//       connected but answers nothing more until killed (a source busy once its drop is sent);
//       with --vanish-mid-drag it exits as soon as a target has accepted, printing "vanished",
//       and the drag it started never ends (as when a source crashes in the middle of a drag).
//   e2e_helper watch
//       prints "ready", then one line per event of a top-level window (or of one that a window
//       manager's frame holds) until killed: "create|map|unmap|configure ID WxH+X+Y" and
//       "reparent ID PARENT" (ids in hex; positions relative to the parent), so that a test can
//       tell every size and place a window was shown at.
//   e2e_helper keys X Y
//       shows a small window at X,Y, prints "ready" once it is on the screen, then "focus in" and
//       "focus out" as it gains and loses the keyboard focus and "key <combination>" (Qt's
//       portable text, e.g. "Ctrl+Alt+K") for every key pressed while it has the focus: a key
//       combination that no other program grabs lands here.
//   e2e_helper grab LETTER
//       grabs Ctrl+Alt+LETTER on the root window, as another program's global shortcut would,
//       prints "ready" once the X server has granted it, and holds it until killed.
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

void say(const QString& line) {
    std::puts(line.toUtf8().constData());
    std::fflush(stdout);
}

void ready() { say(QStringLiteral("ready")); }

// A plain coloured window of the helper's that says "ready" once it has been drawn, i.e. once it is
// mapped and exposed.
class ShownWidget : public QWidget {
public:
    ShownWidget(const char* title, QSize size, QColor colour) {
        setWindowTitle(title);
        setFixedSize(size);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if (shown_) return;
        shown_ = true;
        ready();
    }

private:
    bool shown_ = false;
};

// Data whose every fetch by the drop target is reported.
class ReportedMimeData : public QMimeData {
protected:
    QVariant retrieveData(const QString& type, QMetaType meta) const override {
        say(QStringLiteral("served ") + type);
        return QMimeData::retrieveData(type, meta);
    }
};

enum class AtEnd { stay, free, hang, vanish };

class DragSource : public ShownWidget {
public:
    DragSource(QList<QUrl> urls, AtEnd at_end)
        : ShownWidget("fennick-e2e-drag-source", QSize(120, 120), Qt::darkCyan),
          urls_(std::move(urls)),
          at_end_(at_end) {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* mime = new ReportedMimeData;
        mime->setUrls(urls_);
        drag->setMimeData(mime);
        QObject::connect(drag, &QDrag::actionChanged, this, [this](Qt::DropAction action) {
            say(QStringLiteral("accepted %1").arg(int(action)));
            if (at_end_ == AtEnd::vanish && action != Qt::IgnoreAction) {
                // Gone with no drop and no leave: the target hears nothing more of this drag.
                say(QStringLiteral("vanished"));
                _exit(0);
            }
        });
        Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("dropped %d\n", int(action));
        std::fflush(stdout);
        // exec() returns as soon as the drop is queued; the target asks for the data after that,
        // so a well-behaved source stays to answer. The short-lived one sends the drop and leaves
        // (a closing connection does not flush what is queued); the hanging one sends it and then
        // handles no event: a request for its data is never answered.
        xcb_flush(qApp->nativeInterface<QNativeInterface::QX11Application>()->connection());
        if (at_end_ == AtEnd::hang)
            for (;;) pause();
        QTimer::singleShot(at_end_ == AtEnd::free ? 0 : 5000, qApp, &QApplication::quit);
    }

private:
    QList<QUrl> urls_;
    AtEnd at_end_;
};

int clip(int argc, char** argv) {
    auto* mime = new QMimeData;
    for (int i = 2; i < argc; ++i) {
        const char* opt = argv[i];
        if (std::strcmp(opt, "--text") == 0 && i + 1 < argc) {
            mime->setText(QString::fromUtf8(argv[++i]));
        } else if (std::strcmp(opt, "--html") == 0 && i + 1 < argc) {
            mime->setHtml(QString::fromUtf8(argv[++i]));
        } else if (std::strcmp(opt, "--png") == 0 && i + 1 < argc) {
            QFile f(QString::fromLocal8Bit(argv[++i]));
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", argv[i]);
                return 2;
            }
            const QByteArray png = f.readAll();
            mime->setData("image/png", png);
            mime->setImageData(QImage::fromData(png, "PNG"));
        } else if (std::strcmp(opt, "--mime") == 0 && i + 2 < argc) {
            const char* type = argv[++i];
            mime->setData(type, QByteArray(argv[++i]));
        } else {
            std::fprintf(stderr, "unknown option %s\n", opt);
            return 2;
        }
    }
    QClipboard* cb = QApplication::clipboard();
    cb->setMimeData(mime, QClipboard::Clipboard);
    // Another owner took the clipboard: nothing left to serve.
    QObject::connect(cb, &QClipboard::dataChanged, qApp, [cb] {
        if (!cb->ownsClipboard()) QApplication::quit();
    });
    ready();
    return QApplication::exec();
}

int drag(int argc, char** argv) {
    int first = 2;
    AtEnd at_end = AtEnd::stay;
    if (argc > first && std::strcmp(argv[first], "--free-at-end") == 0) at_end = AtEnd::free;
    if (argc > first && std::strcmp(argv[first], "--hang-at-end") == 0) at_end = AtEnd::hang;
    if (argc > first && std::strcmp(argv[first], "--vanish-mid-drag") == 0) at_end = AtEnd::vanish;
    if (at_end != AtEnd::stay) ++first;
    if (argc < first + 3) return 2;
    QList<QUrl> urls;
    for (int i = first + 2; i < argc; ++i) urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    DragSource w(urls, at_end);
    w.move(std::atoi(argv[first]), std::atoi(argv[first + 1]));
    w.show();
    return QApplication::exec();
}

class KeyWitness : public ShownWidget {
public:
    KeyWitness() : ShownWidget("fennick-e2e-key-witness", QSize(120, 60), Qt::darkMagenta) {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Control:
            case Qt::Key_Alt:
            case Qt::Key_Shift:
            case Qt::Key_Meta: return;  // the parts of a combination, not the combination
            default:
                say(QStringLiteral("key ") +
                    QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText));
        }
    }
    void focusInEvent(QFocusEvent*) override { say(QStringLiteral("focus in")); }
    void focusOutEvent(QFocusEvent*) override { say(QStringLiteral("focus out")); }
};

int keys(int argc, char** argv) {
    if (argc < 4) return 2;
    KeyWitness w;
    w.move(std::atoi(argv[2]), std::atoi(argv[3]));
    w.show();
    return QApplication::exec();
}

void print_window(const char* what, xcb_window_t id, int w, int h, int x, int y) {
    std::printf("%s 0x%x %dx%d%+d%+d\n", what, id, w, h, x, y);
    std::fflush(stdout);
}

// A child of the root (a client before the window manager frames it, and every frame) is reported
// from the root's own stream of its events: that stream has them all, in order, from the window's
// creation on. A window that asked for its own events only when its creation was announced can miss
// what happens at once after it (a frame is sized and mapped right away). A framed client is
// reported from its own events, asked for at its creation, long before it is framed and mapped.
int watch() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t root_mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &root_mask);
    // Windows that exist already (and those the window manager framed) are watched as well.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::set<xcb_window_t> root_children;
    std::map<xcb_window_t, xcb_window_t> parent_of;
    std::set<xcb_window_t> mapped;  // a map is said once, however it was learnt
    std::vector<xcb_window_t> todo{root};
    for (int depth = 0; depth < 2; ++depth) {
        std::vector<xcb_window_t> next;
        for (xcb_window_t w : todo) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
            if (!tree) continue;
            const xcb_window_t* kids = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                xcb_change_window_attributes(c, kids[i], XCB_CW_EVENT_MASK, &mask);
                next.push_back(kids[i]);
                parent_of[kids[i]] = w;
                if (w == root) root_children.insert(kids[i]);
            }
            std::free(tree);
        }
        todo = std::move(next);
    }
    xcb_flush(c);
    ready();
    // Each event comes once from the root's stream and once more from the window's own: one of the two is said.
    const auto from_its_stream = [&](xcb_window_t event, xcb_window_t window) {
        return root_children.count(window) ? event == root : event == window;
    };
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        switch (e->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY: {
                auto* ev = reinterpret_cast<xcb_create_notify_event_t*>(e);
                if (ev->parent != root) break;
                root_children.insert(ev->window);
                parent_of[ev->window] = root;
                xcb_change_window_attributes(c, ev->window, XCB_CW_EVENT_MASK, &mask);
                xcb_flush(c);
                print_window("create", ev->window, ev->width, ev->height, ev->x, ev->y);
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                auto* ev = reinterpret_cast<xcb_destroy_notify_event_t*>(e);
                if (ev->event != root) break;
                root_children.erase(ev->window);
                parent_of.erase(ev->window);
                mapped.erase(ev->window);
                break;
            }
            case XCB_MAP_NOTIFY: {
                auto* ev = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (!from_its_stream(ev->event, ev->window) || !mapped.insert(ev->window).second) break;
                xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, ev->window), nullptr);
                if (g) print_window("map", ev->window, g->width, g->height, g->x, g->y);
                std::free(g);
                break;
            }
            case XCB_UNMAP_NOTIFY: {
                auto* ev = reinterpret_cast<xcb_unmap_notify_event_t*>(e);
                if (!from_its_stream(ev->event, ev->window)) break;
                mapped.erase(ev->window);
                print_window("unmap", ev->window, 0, 0, 0, 0);
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                auto* ev = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                if (from_its_stream(ev->event, ev->window))
                    print_window("configure", ev->window, ev->width, ev->height, ev->x, ev->y);
                break;
            }
            case XCB_REPARENT_NOTIFY: {
                // Both copies (the window's and the old or new parent's) say the same move: the
                // first one to arrive is said.
                auto* ev = reinterpret_cast<xcb_reparent_notify_event_t*>(e);
                auto [at, added] = parent_of.try_emplace(ev->window, ev->parent);
                if (!added && at->second == ev->parent) break;
                at->second = ev->parent;
                if (ev->parent == root)
                    root_children.insert(ev->window);
                else
                    root_children.erase(ev->window);
                std::printf("reparent 0x%x 0x%x\n", ev->window, ev->parent);
                std::fflush(stdout);
                // Framed, the window is heard only on its own stream, which a watcher slowed down
                // may have opened after the frame mapped it: what it is now is read back, so that
                // neither its map nor its size is missed.
                if (ev->parent != root) {
                    auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, ev->window), nullptr);
                    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, ev->window), nullptr);
                    if (a && g && a->map_state != XCB_MAP_STATE_UNMAPPED && mapped.insert(ev->window).second)
                        print_window("map", ev->window, g->width, g->height, g->x, g->y);
                    std::free(a);
                    std::free(g);
                }
                break;
            }
            default: break;
        }
        std::free(e);
    }
    return 0;
}

int grab(int argc, char** argv) {
    if (argc < 3 || std::strlen(argv[2]) != 1) return 2;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    if (!map) return 1;
    // A letter's keysym is its Latin-1 code.
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t code = 0;
    for (int i = 0; i < count * map->keysyms_per_keycode && !code; ++i)
        if (syms[i] == static_cast<xcb_keysym_t>(argv[2][0])) code = setup->min_keycode + i / map->keysyms_per_keycode;
    std::free(map);
    if (!code) return 1;
    xcb_generic_error_t* refused =
        xcb_request_check(c, xcb_grab_key_checked(c, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, code,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (refused) {
        std::fprintf(stderr, "the grab was refused: error %d\n", refused->error_code);
        return 1;
    }
    ready();
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) std::free(e);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "watch") == 0) return watch();
    if (argc >= 2 && std::strcmp(argv[1], "grab") == 0) return grab(argc, argv);
    QApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "clip") == 0) return clip(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "drag") == 0) return drag(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "keys") == 0) return keys(argc, argv);
    std::fprintf(stderr, "usage: e2e_helper clip|drag|watch|keys|grab ...\n");
    return 2;
}
