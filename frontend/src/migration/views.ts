// The page's views that only appear once both projects are loaded: a module of their own, fetched
// soon after the first frame, so the first view carries only the project fields.
export { ScopeSection } from "./ScopeSection";
export { EventChoices, PlanDetails } from "./PlanReview";
export { ResultSection } from "./ResultSection";
export { LeftBehindList } from "./LeftBehindList";
export { NothingToBringSection, PlanSection } from "./PlanSection";
