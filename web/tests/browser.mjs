// Debian's chromium driven by puppeteer-core, headless; and a page opened
// and left once its game is running or its message shown.
import puppeteer from 'puppeteer-core';

export function launchBrowser() {
  // A container's small /dev/shm would otherwise crash big pages.
  const args = ['--no-first-run', '--no-default-browser-check', '--mute-audio', '--disable-dev-shm-usage'];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: process.env.VOP_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args,
  });
}

// beforeLoad(page) runs before the navigation (a viewport, a script for
// every document).
export async function openPage(browser, url, beforeLoad = null) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (beforeLoad) await beforeLoad(page);
  await page.goto(url);
  await page.waitForFunction(() => document.documentElement.dataset.vop !== 'loading', {timeout: 20000});
  if (errors.length) throw new Error(`errors on ${url}: ${errors.join('; ')}`);
  return page;
}
