import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		adapter: adapter({ pages: 'build', assets: 'build', fallback: 'index.html', strict: true }),
		// The shell serves the build from memory; a fixed name keeps the table stable.
		version: { name: 'fennick' },
		output: { bundleStrategy: 'split' }
	}
};

export default config;
