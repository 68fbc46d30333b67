// The manual panel as the browser tests reach it: the header's manual button, named by the
// manual's title in the page's language.
export const MANUAL_TITLES = {
  "pt-BR": "Manual",
  en: "Manual",
  es: "Manual",
  ja: "マニュアル",
  "zh-CN": "使用手册",
  ru: "Руководство",
};

/** Presses the manual button and waits for the panel's sections in the language. */
export async function openManual(page, language) {
  const button = page.getByRole("button", { name: MANUAL_TITLES[language], exact: true });
  await button.click();
  await page.waitForSelector(".qv-manual__section");
  await page.waitForFunction(
    (title) => document.querySelector(".qv-manual__title")?.textContent === title,
    MANUAL_TITLES[language],
  );
  return button;
}

/** Waits until the element's smooth scroll has come to rest (unchanged for a few frames). */
export async function waitForScrollEnd(page, selector) {
  await page.waitForFunction(
    (sel) =>
      new Promise((done) => {
        const element = document.querySelector(sel);
        let last = -1;
        let still = 0;
        const check = () => {
          still = element.scrollTop === last ? still + 1 : 0;
          last = element.scrollTop;
          if (still >= 5) done(true);
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      }),
    selector,
  );
}
