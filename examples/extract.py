"""Opens a PDF and prints its page count and each page's rectangle."""

import sys

import quorvex_core


def main(path: str) -> None:
    doc = quorvex_core.Document(path)
    count = doc.page_count()
    print(f"{path}: {count} page(s){' (encrypted)' if doc.is_encrypted() else ''}")
    for index in range(count):
        x0, y0, x1, y1 = doc.page_rect(index)
        print(f"page {index + 1}: {x1 - x0:g} x {y1 - y0:g}")


if __name__ == "__main__":
    main(sys.argv[1])
