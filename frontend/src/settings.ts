// Build settings of the page. Their one source is config/site.json, which the desktop host reads
// too: the link opener serves only `MAKER_HOST`, so the legal page must live on that site.
import site from "../../config/site.json";

export const MAKER_HOST: string = site.makerHost;
export const LEGAL_URL: string = site.legalUrl;
export const CONTACT_HANDLE: string = site.contactHandle;
export const INTRO_CREDIT_LINE: string = site.introCreditLine;
