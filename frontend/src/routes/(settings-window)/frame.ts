// What a page of the settings window tells the frame around it (this group's layout).
import { getContext, setContext } from 'svelte';

export interface FramedPage {
	page: 'settings' | 'prompts';
	title: string;
	/** The accessible name of the window's region. */
	label: string;
	status: () => string;
	/** Until the page's settings are in, the frame's body is one status line. */
	loaded: () => boolean;
}

const key = Symbol('settings-frame');

export function provideFrame(show: (page: FramedPage) => void): void {
	setContext(key, show);
}

/** Called while the page starts; the frame reads `status` and `loaded` as they change. */
export function showInFrame(page: FramedPage): void {
	getContext<(page: FramedPage) => void>(key)(page);
}
