// The capture page's state and actions: what its two panes show and do, and the refresh of the
// today view that follows every successful action.
import {
	errorText,
	fitCaptureWindow,
	getSettings,
	getTodayInbox,
	onDragDrop,
	openSettingsWindow,
	organizeTodayNote,
	saveClipboardRecord,
	saveImageRecord,
	saveTextRecord,
	subscribeWhileMounted,
	type DragDropEvent
} from '$lib/bridge';
import {
	captureChoices,
	collectTags,
	draftUnder,
	fallbackChoices,
	imagesSavedStatus,
	inboxCountStatus,
	isImagePath,
	isTodayInbox,
	tagsAfterSave,
	textAfterSave,
	type CaptureChoices
} from '$lib/capture';
import { defaultTags } from '$lib/defaults';
import { autoProcessor } from '$lib/shared-facts';
import type { Choice, TodayInbox } from '$lib/types';

// Actions are fields holding arrow functions, so that the page can hand them on as callbacks.
export class CaptureState {
	view = $state<'capture' | 'inbox'>('capture');
	captureText = $state('');
	selectedTags = $state<string[]>([]);
	tagChoices = $state<string[]>([...defaultTags]);
	processorChoices = $state<Choice[]>(fallbackChoices().processorChoices);
	processorId = $state(autoProcessor.id);
	status = $state('准备记录');
	inboxStatus = $state('加载中...');
	todayInbox = $state.raw<TodayInbox | null>(null);
	// The last read of the day's note failed: its list is unknown, not empty.
	inboxFailed = $state(false);
	expandedId = $state<string | null>(null);
	saving = $state(false);
	organising = $state(false);
	refreshing = $state(false);
	dragging = $state(false);

	busy = $derived(this.saving || this.organising);

	// The processor the settings preselected: a different choice is the user's own.
	private preselectedId: string = autoProcessor.id;
	private returning: Promise<void> | null = null;

	/**
	 * For onMount: sizes the window, loads the settings and the inbox, follows drops, and reads
	 * again what may have changed elsewhere whenever the window is shown or focused again.
	 */
	mount = (): (() => void) => {
		fitCaptureWindow().catch(() => {});
		void this.loadSettings();
		void this.refreshInbox();
		const stopDrops = subscribeWhileMounted(
			() => onDragDrop(this.handleDragDrop),
			(failure) => {
				this.status = errorText(failure);
			}
		);
		const shownAgain = () => {
			if (document.visibilityState === 'visible') void this.readAgain();
		};
		document.addEventListener('visibilitychange', shownAgain);
		window.addEventListener('focus', shownAgain);
		return () => {
			stopDrops();
			document.removeEventListener('visibilitychange', shownAgain);
			window.removeEventListener('focus', shownAgain);
		};
	};

	loadSettings = async () => {
		let choices;
		try {
			choices = captureChoices(await getSettings());
		} catch {
			choices = fallbackChoices();
		}
		this.offer(choices);
		this.processorId = choices.processorId;
	};

	/**
	 * The window is hidden, never closed: settings saved in the settings window and records
	 * appended by the hotkey meanwhile are read again when it comes back. The text, the tags
	 * switched on and a processor picked stay; settings that cannot be read leave all as it is.
	 * A return while one is being read joins it. The inbox is asked first: the page's calls are
	 * answered in order, and a settings read may wait for the credential store.
	 */
	readAgain = (): Promise<void> => {
		this.returning ??= (async () => {
			try {
				await Promise.all([this.view === 'inbox' ? this.refreshInbox() : null, this.reloadSettings()]);
			} finally {
				this.returning = null;
			}
		})();
		return this.returning;
	};

	private async reloadSettings() {
		let choices;
		try {
			choices = captureChoices(await getSettings());
		} catch {
			return;
		}
		const draft = draftUnder(
			choices,
			{ selectedTags: this.selectedTags, processorId: this.processorId },
			this.preselectedId
		);
		this.offer(choices);
		this.selectedTags = draft.selectedTags;
		this.processorId = draft.processorId;
	}

	private offer(choices: CaptureChoices) {
		this.tagChoices = choices.tagChoices;
		this.processorChoices = choices.processorChoices;
		this.preselectedId = choices.processorId;
	}

	refreshInbox = async () => {
		this.refreshing = true;
		this.inboxStatus = '刷新中...';
		try {
			const inbox: unknown = await getTodayInbox();
			if (!isTodayInbox(inbox)) throw 'failed to read the today inbox: the answer is no inbox';
			const count = inbox.records.length;
			this.todayInbox = inbox;
			this.inboxFailed = false;
			this.inboxStatus = inboxCountStatus(count);
		} catch (failure) {
			this.inboxFailed = true;
			this.inboxStatus = errorText(failure);
		} finally {
			this.refreshing = false;
		}
	};

	showCapture = () => {
		this.view = 'capture';
	};

	showInbox = () => {
		this.view = 'inbox';
		void this.refreshInbox();
	};

	// Input made while a save runs is kept: only what was sent is cleared.
	private clearSent(sentText: string, sentTags: string[]) {
		this.captureText = textAfterSave(sentText, this.captureText);
		this.selectedTags = tagsAfterSave(sentTags, this.selectedTags);
	}

	/**
	 * One save of the capture pane: `send` gets the trimmed text and the selected
	 * tags as they are now and answers the status of its success. A failure shows
	 * its text and keeps the input; a success clears what was sent and refreshes.
	 */
	private async runSave(progress: string, send: (text: string, tags: string[]) => Promise<string>) {
		this.saving = true;
		this.status = progress;
		const sentText = this.captureText;
		const sentTags = [...this.selectedTags];
		try {
			let outcome;
			try {
				outcome = await send(sentText.trim(), sentTags);
			} catch (failure) {
				this.status = errorText(failure);
				return;
			}
			this.clearSent(sentText, sentTags);
			this.status = outcome;
			await this.refreshInbox();
		} finally {
			this.saving = false;
		}
	}

	saveText = async () => {
		if (this.busy) return;
		if (this.captureText.trim() === '') {
			this.status = '请输入内容';
			return;
		}
		await this.runSave('保存中...', async (content, tags) => {
			const result = await saveTextRecord({
				content,
				tags: collectTags(tags, content),
				source_type: 'text',
				processor_id: this.processorId
			});
			return result?.ai_started === true ? '已保存，AI 正在整理' : '已保存';
		});
	};

	saveClipboard = async () => {
		if (this.busy) return;
		await this.runSave('保存剪贴板中...', async (note, tags) => {
			const result = await saveClipboardRecord({
				note,
				tags: collectTags(tags, note),
				processor_id: this.processorId
			});
			return result?.ai_started === true ? '已保存剪贴板，AI 正在整理' : '已保存剪贴板';
		});
	};

	saveDroppedImages = async (paths: string[]) => {
		if (this.busy) return;
		const images = paths.filter(isImagePath);
		if (images.length === 0) {
			this.status = '只支持图片文件';
			return;
		}
		const chosen = this.processorId;
		await this.runSave('保存图片中...', async (note, selected) => {
			const tags = collectTags(selected, note);
			// One at a time: the first failure ends the loop, the rest is not sent.
			for (const path of images) {
				await saveImageRecord({ source_file_path: path, note, tags, processor_id: chosen });
			}
			return imagesSavedStatus(images.length, chosen);
		});
	};

	organiseToday = async () => {
		if (this.busy) return;
		this.organising = true;
		this.status = '整理今日文件中...';
		try {
			let answer;
			try {
				answer = await organizeTodayNote();
			} catch (failure) {
				this.status = errorText(failure);
				return;
			}
			this.status = String(answer);
			await this.refreshInbox();
		} finally {
			this.organising = false;
		}
	};

	handleDragDrop = (event: DragDropEvent) => {
		if (event.type === 'enter' || event.type === 'over') {
			this.dragging = true;
		} else if (event.type === 'leave') {
			this.dragging = false;
		} else if (event.type === 'drop') {
			this.dragging = false;
			const paths = Array.isArray(event.paths) ? event.paths.filter((p) => typeof p === 'string') : [];
			void this.saveDroppedImages(paths);
		}
	};

	openSettingsLink = async (event: MouseEvent, route: string) => {
		// The capture window never leaves "/".
		event.preventDefault();
		try {
			await openSettingsWindow(route);
		} catch (failure) {
			this.status = errorText(failure);
		}
	};
}
