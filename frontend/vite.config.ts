import { sveltekit } from '@sveltejs/kit/vite';
import { svelteTesting } from '@testing-library/svelte/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig({
	plugins: [sveltekit(), svelteTesting()],
	build: {
		// Qt WebEngine 6.4 runs Chromium 102.
		target: 'chrome102',
		cssTarget: 'chrome102',
		reportCompressedSize: false
	},
	test: {
		environment: 'jsdom',
		include: ['src/**/*.test.ts']
	}
});
