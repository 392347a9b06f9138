"""Opens a PDF and prints its page count, then each page's size and text."""

import sys

import quorvex_core


def main(path: str) -> None:
    doc = quorvex_core.Document(path)
    count = doc.page_count()
    print(f"{path}: {count} page(s){' (encrypted)' if doc.is_encrypted() else ''}")
    # One call extracts every page on all processors; pages are separated by form feeds.
    texts = doc.get_all_text().split("\f") if count else []
    for index, text in enumerate(texts):
        x0, y0, x1, y1 = doc.page_rect(index)
        print(f"\n--- page {index + 1}: {x1 - x0:g} x {y1 - y0:g}")
        print(text, end="")


if __name__ == "__main__":
    main(sys.argv[1])
