// What the pages share with the native side, written once in src/common/shared_facts.json; the
// native build makes its C++ header of the same file.
import facts from '../../../src/common/shared_facts.json';
import type { Choice, HotkeySettings } from './types';

export interface WindowSize {
	width: number;
	height: number;
}

/** The endings of the image files a capture takes, lower case and without the dot. */
export const imageExtensions: readonly string[] = facts.image_files.map((file) => file.extension);

/** The reserved processors: "auto" lets the program choose by the text, "none" is no AI processing. */
export const autoProcessor: Readonly<Choice> = facts.auto_processor;
export const noneProcessor: Readonly<Choice> = facts.none_processor;

/** What each hotkey does: the settings page's row labels, and the names the desktop shows. */
export const hotkeyDescriptions: Readonly<HotkeySettings> = facts.hotkey_descriptions;

/** Logical pixels: the capture window, and the settings window as created, at least, and as its pages fit it. */
export const windowSizes: Readonly<Record<keyof typeof facts.window_sizes, Readonly<WindowSize>>> = facts.window_sizes;
