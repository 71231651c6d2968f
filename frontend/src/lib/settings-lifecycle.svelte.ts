// The load and save of a page of the settings window: its status line, its one save at a time,
// and what it does when it mounts. The page says how a record is shown and what a save stores.
import {
	errorText,
	fitSettingsWindow,
	getSettings,
	listenNavigate,
	saveSettings,
	subscribeWhileMounted
} from './bridge';
import type { AppSettings } from './types';

export interface SettingsPage {
	/** Shows the settings just loaded. */
	loaded(settings: AppSettings): void;
	/**
	 * What a save stores, built from the settings as stored now (read again at every save, so the
	 * last save wins field by field); null when there is nothing to save yet.
	 */
	draft(): ((fresh: AppSettings) => AppSettings) | null;
	/** Shows the settings just stored. */
	saved(stored: AppSettings): void;
}

export function settingsLifecycle(page: SettingsPage) {
	let status = $state('加载中...');
	let saving = $state(false);

	async function load() {
		try {
			page.loaded(await getSettings());
			status = '准备就绪';
		} catch (failure) {
			status = errorText(failure);
		}
	}

	return {
		get status() {
			return status;
		},
		set status(text: string) {
			status = text;
		},
		get saving() {
			return saving;
		},
		/** For onMount: sizes the window, loads, follows navigate events; returns the cleanup. */
		mount(): () => void {
			fitSettingsWindow().catch(() => {});
			void load();
			return subscribeWhileMounted(listenNavigate);
		},
		async save() {
			if (saving) return;
			const build = page.draft();
			if (!build) return;
			saving = true;
			status = '保存中...';
			try {
				const stored = build(await getSettings());
				await saveSettings(stored);
				page.saved(stored);
				status = '已保存';
			} catch (failure) {
				status = errorText(failure);
			} finally {
				saving = false;
			}
		}
	};
}
