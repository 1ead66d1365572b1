;; Prints the Chinese calendar date of every day from 1 January of the
;; first year to 1 March of the year after the last, one line a day:
;; "gyear gmonth gday lunar-year lunar-month lunar-day", the lunar month
;; written with ".5" for a leap month (as Emacs's calendar gives it).
;; Usage: emacs --batch -l emacs_dump.el --eval '(dv-dump 2057 2060)'
(require 'cal-china)
(defun dv-dump (y1 y2)
  (let ((a (calendar-absolute-from-gregorian (list 1 1 y1)))
        (b (calendar-absolute-from-gregorian (list 3 1 (1+ y2)))))
    (while (<= a b)
      (let* ((g (calendar-gregorian-from-absolute a))
             (c (calendar-chinese-from-absolute a))
             (ly (+ (* 60 (1- (nth 0 c))) (nth 1 c) -2637)))
        (princ (format "%d %d %d %d %s %d\n" (nth 2 g) (nth 0 g) (nth 1 g) ly (nth 2 c) (nth 3 c))))
      (setq a (1+ a)))))
