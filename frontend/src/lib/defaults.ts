// The settings defaults the pages fall back on: the native side's own, from the shared facts.
import facts from '../../../src/common/shared_facts.json';
import type { HotkeySettings } from './types';

export const defaultHotkeys: Readonly<HotkeySettings> = facts.default_hotkeys;

export const defaultTags: readonly string[] = facts.default_tags;
