// Every page renders in the web view only; the build holds no pre-rendered markup.
export const ssr = false;
export const prerender = false;
