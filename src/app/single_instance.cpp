/*
 * Claims the single instance through the platform layer with `bring_main_up` as the handler for
 * later starts' requests. A later start reports the hand-over so its caller can end, while the
 * running instance serves each request by showing main. A request that arrives before
 * `main_window_created` is kept in a flag and carried out once main exists.
 */
#include "app/single_instance.hpp"

#include <string>
#include <utility>

#include "app/app_context.hpp"
#include "app/tray.hpp"
#include "common/diagnostics.hpp"
#include "platform/single_instance.hpp"

namespace fennick::app {

namespace {

// Set once by `main_window_created`; until then a request cannot show main.
bool main_exists = false;
// Requests made before main exists collapse into this one flag, so main is shown once however many
// came.
bool asked_before_main = false;

void bring_main_up() {
    if (main_exists)
        show_main_window();
    else
        asked_before_main = true;
}

}  // namespace

Result<bool> handed_over_to_running_instance() {
    auto claim = platform::claim_single_instance(APP_IDENTIFIER, bring_main_up);
    if (!claim)
        return fail("failed to hand over to the running fennick, ending without starting a second one: " +
                    claim.error().full());
    // An unknown claim is only reported; the result is then false, and the program starts on its
    // own.
    if (claim->claim == platform::InstanceClaim::unknown)
        report_line("failed to look for a running fennick, starting on its own: " + claim->unknown_because);
    return claim->claim == platform::InstanceClaim::handed_over;
}

void main_window_created() {
    main_exists = true;
    // `std::exchange` clears the flag as it reads it, so a waiting request is carried out once
    // only.
    if (std::exchange(asked_before_main, false)) show_main_window();
}

}  // namespace fennick::app
