// Records exchanged with the native commands, in their JSON form.

export interface HotkeySettings {
	show_capture: string;
	quick_append_clipboard: string;
}

/** What serves a hotkey now, as the native side tells it (the shell operation hotkey.status). */
export interface HotkeyStatus {
	/** The setting's field: show_capture, quick_append_clipboard. */
	name: string;
	/** The hotkey as the settings held it at the start. */
	text: string;
	service: 'none' | 'key_grab' | 'desktop';
	/** The combination that fires it, as its service names it; empty when none does. */
	key: string;
	note:
		| ''
		| 'pending'
		| 'desktop_key'
		| 'focus_only'
		| 'taken'
		| 'no_key'
		| 'not_tried'
		| 'desktop_gone'
		| 'refused';
	/** Where the key the desktop binds is changed: here, in the desktop's settings, or in KDE's. */
	settings: 'program' | 'desktop' | 'kde';
	/** The native refusal's text, for `refused`. */
	reason: string;
}

export interface PromptTemplate {
	id: string;
	name: string;
	description: string | null;
	body: string;
}

export interface AiSettings {
	enabled: boolean;
	api_key: string | null;
	model: string;
	active_prompt_id: string;
	prompts: PromptTemplate[];
}

export interface ProcessorTemplate {
	id: string;
	name: string;
	description: string;
	enabled: boolean;
	default_tags: string[];
	output_heading: string;
	model_provider: string;
	model: string;
	prompt: string;
}

export interface ProcessorSettings {
	default_manual_processor_id: string;
	default_quick_append_processor_id: string;
	items: ProcessorTemplate[];
}

export interface DailySummarySettings {
	enabled: boolean;
	run_after: string;
}

export interface AppSettings {
	save_dir: string;
	hotkeys: HotkeySettings;
	tags: string[];
	ai: AiSettings;
	processors: ProcessorSettings;
	daily_summary: DailySummarySettings;
}

export type SourceType = 'text' | 'clipboard' | 'screenshot' | 'image' | 'code' | 'error_log';

export interface SaveTextRequest {
	content: string;
	tags: string[];
	source_type: SourceType;
	processor_id: string;
}

export interface SaveImageRequest {
	source_file_path: string;
	note: string;
	tags: string[];
	processor_id: string;
}

export interface SaveClipboardImageRequest {
	note: string;
	tags: string[];
	processor_id: string;
}

export interface SaveResult {
	file_path: string;
	ai_started: boolean;
}

export interface InboxAttachment {
	obsidian_path: string;
	file_path: string | null;
}

export interface InboxRecord {
	id: string;
	time: string;
	title: string;
	tags: string[];
	body: string;
	preview: string;
	is_long: boolean;
	has_attachment: boolean;
	attachments: InboxAttachment[];
}

export interface InboxSummary {
	title: string;
	preview: string;
}

export interface TodayInbox {
	date: string;
	file_path: string | null;
	records: InboxRecord[];
	summary: InboxSummary | null;
}

export interface Choice {
	id: string;
	name: string;
}
