// The settings defaults the pages fall back on. The shell writes the same in
// src/settings/defaults.cpp; defaults.test.ts reads that file and keeps the two equal.
import type { HotkeySettings } from './types';

export const defaultHotkeys: Readonly<HotkeySettings> = {
	show_capture: 'Ctrl+Alt+J',
	quick_append_clipboard: 'Ctrl+Alt+V'
};

export const defaultTags: readonly string[] = ['思想', '方法', '行为', '表达', '技巧', '科研'];
