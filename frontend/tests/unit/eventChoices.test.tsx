import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LOCALE_LOADERS, lookup } from "../../src/i18n/dictionary";
import { EventChoices, WINDOWED_FROM } from "../../src/migration/PlanReview";

afterEach(cleanup);
const en = await LOCALE_LOADERS.en();
const t = (key: string, params?: Record<string, unknown>) => lookup(en, key, params);
const paths = (n: number) => Array.from({ length: n }, (_, i) => `Folder/event ${String(i).padStart(4, "0")}`);

function open(events: string[], excluded: string[] = [], onToggle = vi.fn()) {
  const view = render(
    <EventChoices
      events={events}
      excluded={new Set(excluded)}
      onToggle={onToggle}
      disabled={false}
      language="en"
      t={t}
    />,
  );
  fireEvent.click(view.container.querySelector("button[aria-expanded]")!);
  const table = view.container.querySelector('[role="table"]')!;
  return { ...view, table, boxes: () => [...table.querySelectorAll('[role="checkbox"]')] };
}

describe("EventChoices", () => {
  it("counts the events that go and marks the unticked ones", () => {
    const onToggle = vi.fn();
    const { container, boxes } = open(paths(5), ["Folder/event 0001"], onToggle);
    expect(container.querySelector('[data-testid="choices-count"]')!.textContent).toBe("4 of 5 events go");
    expect(boxes().map((b) => b.getAttribute("aria-checked"))).toEqual(["true", "false", "true", "true", "true"]);
    fireEvent.click(boxes()[1]);
    expect(onToggle).toHaveBeenCalledWith("Folder/event 0001");
  });

  it("filters by the trimmed, lower-cased search and says when nothing matches", () => {
    const { container, boxes } = open(["A/Boom", "B/boom", "C/quiet"]);
    fireEvent.change(container.querySelector("input")!, { target: { value: "  BOOM " } });
    expect(boxes().map((b) => b.getAttribute("aria-label"))).toEqual(["A/Boom", "B/boom"]);
    fireEvent.change(container.querySelector("input")!, { target: { value: "nothing" } });
    expect(container.querySelector(".qv-fmod-table__empty")!.textContent).toBe(t("fmodMigration.choices.none"));
  });

  it("draws only the rows near the view of a long list and follows the scroll", () => {
    const events = paths(WINDOWED_FROM * 5);
    const { table, boxes } = open(events);
    expect(table.getAttribute("aria-rowcount")).toBe(String(events.length));
    const firstDrawn = boxes().length;
    expect(firstDrawn).toBeGreaterThan(5);
    expect(firstDrawn).toBeLessThan(60);
    expect(boxes()[0].getAttribute("aria-label")).toBe(events[0]);
    Object.defineProperty(table, "clientHeight", { value: 320, configurable: true });
    table.scrollTop = 39 * 500;
    fireEvent.scroll(table);
    const labels = boxes().map((b) => b.getAttribute("aria-label"));
    expect(labels).toContain(events[500]);
    expect(labels).not.toContain(events[0]);
    const spacers = [...table.children].filter((el) => el.getAttribute("aria-hidden") === "true") as HTMLElement[];
    const drawnHeight = boxes().length * 39;
    const spacerHeight = spacers.reduce((sum, el) => sum + parseFloat(el.style.height), 0);
    expect(spacerHeight + drawnHeight).toBe(events.length * 39);
  });
});
