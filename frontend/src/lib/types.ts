// Records exchanged with the native commands, in their JSON form.

export interface HotkeySettings {
	show_capture: string;
	quick_append_clipboard: string;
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
