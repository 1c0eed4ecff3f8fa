import { mount } from 'svelte';
// Fonts and icons ship with the page: it makes no request off the machine.
import './styles/icons.css';
import './styles/symbols.css';
import '@fontsource/lora/400.css';
import '@fontsource/lora/500.css';
import '@fontsource/lora/600.css';
import '@fontsource/lora/700.css';
import '@fontsource/fira-code/400.css';
import '@fontsource/fira-code/500.css';
import './styles/global.css';
import App from './App.svelte';

const app = mount(App, { target: document.getElementById('app') });
// For bench/startup: script and mount end here; layout, fonts and painting follow.
performance.mark('jottique-mounted');

export default app;
