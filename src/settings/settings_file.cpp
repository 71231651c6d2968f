#include "settings/settings_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <optional>
#include <cstring>
#include <string>
#include <system_error>

#include "common/diagnostics.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"
#include "platform/credential_store.hpp"
#include "platform/known_folders.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_json.hpp"

namespace fennick {
namespace {

namespace fs = std::filesystem;

std::string display(const fs::path& p) { return text::to_valid_utf8(p.string()); }

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

struct SettingsText {
    std::string text;
    struct stat st;  // of the file that was read
};

// Reads at most max_settings_bytes; a bigger file is refused before it fills memory.
Result<SettingsText> read_settings_text(const fs::path& path) {
    // A pipe or device in place of the file must not stall every load.
    auto opened = file_io::open_regular(path, O_RDONLY);
    if (!opened) return std::move(opened).error().context("cannot read " + display(path));
    const int fd = *opened;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return Error::make(errno_text(err)).context("cannot read " + display(path));
    }
    if (static_cast<unsigned long long>(st.st_size) > MAX_SETTINGS_BYTES) {
        ::close(fd);
        return Error::make("the file is larger than " + std::to_string(MAX_SETTINGS_BYTES) + " bytes")
            .context("cannot parse " + display(path));
    }
    std::string out;
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return Error::make(errno_text(err)).context("cannot read " + display(path));
        }
        if (n == 0) break;
        if (out.size() + static_cast<size_t>(n) > MAX_SETTINGS_BYTES) {
            ::close(fd);
            return Error::make("the file is larger than " + std::to_string(MAX_SETTINGS_BYTES) + " bytes").context("cannot parse " + display(path));
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!text::is_valid_utf8(out)) return Error::make("stream did not contain valid UTF-8").context("cannot read " + display(path));
    return SettingsText{std::move(out), st};
}

// The last file parsed, kept while it is unchanged: a load then costs one stat instead of a read
// and a parse. A file changed less than RECENT ago is not kept: a second change within one tick
// of the file system's clock, of the same size, would leave its time as it was.
struct ParsedFile {
    std::string path;
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec mtime;
    AppSettings settings;  // migrated; the key only when the file holds one
};
std::mutex parsed_mutex;
std::optional<ParsedFile> parsed;
constexpr std::chrono::seconds RECENT{2};

bool same_file(const ParsedFile& p, const fs::path& path, const struct stat& st) {
    return p.path == path.native() && p.dev == st.st_dev && p.ino == st.st_ino && p.size == st.st_size &&
           p.mtime.tv_sec == st.st_mtim.tv_sec && p.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

bool changed_recently(const struct stat& st) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return st.st_mtim.tv_sec >= now.tv_sec - static_cast<time_t>(RECENT.count());
}

std::optional<AppSettings> kept_copy(const fs::path& path, const struct stat& st) {
    std::lock_guard lock(parsed_mutex);
    if (parsed && same_file(*parsed, path, st)) return parsed->settings;
    return std::nullopt;
}

void keep_copy(const fs::path& path, const struct stat& st, const AppSettings& settings) {
    std::lock_guard lock(parsed_mutex);
    if (changed_recently(st)) {
        parsed.reset();
        return;
    }
    parsed = ParsedFile{path.native(), st.st_dev, st.st_ino, st.st_size, st.st_mtim, settings};
}

}  // namespace

void fill_api_key_from_store(AppSettings& settings) {
    if (settings.ai.api_key) return;  // a key in the file, even an empty one, wins
    auto stored = platform::read_api_key_credential();
    if (!stored) {
        // Not an error for the caller: the key falls back to the environment. Say why, though, so
        // that "no key" and "store unavailable" can be told apart. The text never holds a key.
        report_line("cannot read the API key from the credential store: " + stored.error().full());
        return;
    }
    if (*stored) settings.ai.api_key = std::move(**stored);
}

namespace {

Result<void> store_api_key(const std::optional<std::string>& key) {
    if (key && !text::is_blank(*key)) {
        return platform::write_api_key_credential(*key).context("cannot store the API key in the credential store");
    }
    return platform::remove_api_key_credential().context("cannot remove the API key from the credential store");
}

}  // namespace

Result<fs::path> settings_path() {
    auto base = platform::roaming_app_data_dir();
    if (!base) return fail("cannot resolve config directory");
    return *base / "Fennick" / "settings.json";
}

void migrate_settings(AppSettings& s) {
    // M1: an old default that clashes with the system.
    if (text::trim(s.hotkeys.show_capture) == "Ctrl+Alt+Space") s.hotkeys.show_capture = "Ctrl+Alt+J";
    // M2–M4: processors.
    if (s.processors.items.empty()) s.processors = default_processor_settings();
    if (text::is_blank(s.processors.default_manual_processor_id)) s.processors.default_manual_processor_id = "auto";
    if (text::is_blank(s.processors.default_quick_append_processor_id))
        s.processors.default_quick_append_processor_id = "auto";
    // M5
    if (text::is_blank(s.daily_summary.run_after)) s.daily_summary.run_after = "00:10";
    // M6: the review column was dropped from the action breakdown; longest old list first.
    constexpr std::string_view new_columns = "目标、下一步行动、依赖、风险";
    for (auto& item : s.processors.items) {
        if (item.id != "action_breakdown") continue;
        item.prompt = text::replace_all(item.prompt, "目标、下一步行动、依赖、风险、复盘时间", new_columns);
        item.prompt = text::replace_all(item.prompt, "目标、下一步行动、依赖、风险，复盘时间", new_columns);
        item.prompt = text::replace_all(item.prompt, "目标、下一步行动、依赖、风险、复盘", new_columns);
    }
    // M7, M8: built-in prompts from before the table paragraph get it.
    constexpr std::string_view marker = "表格格式要求";
    for (auto& prompt : s.ai.prompts) {
        if (prompt.id == LONG_CONTENT_PROMPT_ID && prompt.body.find(marker) == std::string::npos)
            prompt.body += TABLE_FORMAT_RULES;
    }
    for (auto& item : s.processors.items) {
        const bool builtin = item.id == "thought_card" || item.id == "action_breakdown" ||
                             item.id == "research_question" || item.id == "article_material" ||
                             item.id == "method_summary";
        if (builtin && !text::is_blank(item.prompt) && item.prompt.find(marker) == std::string::npos)
            item.prompt += TABLE_FORMAT_RULES;
    }
}

Result<AppSettings> load_settings(const fs::path& path, StoredKey key) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return default_app_settings();

    std::optional<AppSettings> settings = kept_copy(path, st);
    if (!settings) {
        auto text = read_settings_text(path);
        if (!text) return std::move(text).error();
        auto read = parse_settings_json(text->text);
        if (!read) return std::move(read).context("cannot parse " + display(path));
        migrate_settings(*read);
        keep_copy(path, text->st, *read);
        settings = std::move(*read);
    }
    if (key == StoredKey::read) fill_api_key_from_store(*settings);
    return std::move(*settings);
}

Result<AppSettings> load_user_settings(StoredKey key) {
    FENNICK_TRY_ASSIGN(const fs::path path, settings_path());
    return load_settings(path, key);
}

Result<void> save_settings_file(const fs::path& path, const AppSettings& settings) {
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return Error::make(ec.message()).context("cannot create " + display(path.parent_path()));
    }
    FENNICK_TRY(store_api_key(settings.ai.api_key));

    AppSettings copy = settings;
    copy.ai.api_key.reset();
    std::string bytes;
    try {
        bytes = write_settings_pretty(copy);
    } catch (const std::exception& e) {
        return Error::make(e.what()).context("cannot serialize settings");
    }
    // Through a link to its target and with the file's mode kept, as a hand-made setup expects.
    return file_io::replace_file_atomically(path, bytes).context("cannot write " + display(path));
}

}  // namespace fennick
