// The widget API of scripts: the globals `Jsx` and `React`. Scripts build widget trees
// with Jsx's components (directly or as JSX elements through React.createElement) and
// place them in their session's pane with Jsx.setWidget.

const {
  op_jsx_create_widget,
  op_jsx_remove_widget,
  op_jsx_create_view_fn_vec,
  op_jsx_push_to_view_fn_vec,
  op_jsx_create_column,
  op_jsx_create_progress_bar,
  op_jsx_create_row,
  op_jsx_create_text,
} = core.ops;

function container(create, props, children) {
  const list = op_jsx_create_view_fn_vec();
  if (children.length > 0) {
    for (const child of children) {
      op_jsx_push_to_view_fn_vec(list, child);
    }
  } else {
    // A single widget given directly becomes the only child; an empty array fails in
    // the op, so a column or row without children throws.
    op_jsx_push_to_view_fn_vec(list, children);
  }
  return create(list, props.width, props.height, props.spacing, props.padding);
}

const Jsx = {
  setWidget(name: string, widget) {
    op_jsx_create_widget(name, widget);
  },
  removeWidget(name: string) {
    op_jsx_remove_widget(name);
  },
  createElement(type, props, ...children) {
    if (typeof type !== "function") {
      throw new Error("Invalid type");
    }
    const flat = children.flat(32).filter((child) => child);
    return type(props || {}, flat);
  },
  Column(props, children) {
    return container(op_jsx_create_column, props, children);
  },
  Row(props, children) {
    return container(op_jsx_create_row, props, children);
  },
  Label(props, children) {
    return op_jsx_create_text(children.join(""), props.color || "");
  },
  ProgressBar(props, children) {
    return op_jsx_create_progress_bar(props);
  },
};

Object.defineProperty(globalThis, "Jsx", {
  value: Jsx,
  writable: false,
  enumerable: false,
  configurable: false,
});
Object.defineProperty(globalThis, "React", {
  value: { createElement: Jsx.createElement },
  writable: false,
  enumerable: false,
  configurable: false,
});
