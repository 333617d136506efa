// WebKit moves the focus of a control that becomes disabled to the page's body; jsdom keeps it
// there, and will not blur a disabled control. This puts the focus on the body as WebKit would.
export function dropFocusToBody(): void {
  const stand = document.createElement("button");
  document.body.append(stand);
  stand.focus();
  stand.remove();
  if (document.activeElement !== document.body) throw new Error("the focus did not fall to the body");
}
