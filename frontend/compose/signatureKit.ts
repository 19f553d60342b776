// What the settings screens and the first-run wizard use of the compose
// area's signatures and templates.
export * from "./signatureBuilder";
export * from "./signatureRender";
export {
  fillPlaceholders,
  identitySignature,
  identitySignatureHtml,
  isVersion2,
  legacyToBuilder,
  PERSONAL_FIELDS,
  signatureMode,
  type LegacySignature,
} from "./signatures";
export { readTemplates, TEMPLATE_VARIABLES, templatesKey, templatesQuery, type Template, type TemplateList } from "./templates";
export { SignatureFrame } from "./SignaturePreview";
export { readDataUrl } from "./imageCanvas";
